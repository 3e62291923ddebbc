// The web build's executor loop, which hands the operations that can wait out to its caller,
// run natively: while a HandOutLoop lives, RunLines and the other calls of executor.h run it in
// place of this build's own (the unit tests and the fuzzer hold the two to the same results).
#pragma once

class HandOutLoop {
 public:
  HandOutLoop();
  ~HandOutLoop();
  HandOutLoop(const HandOutLoop&) = delete;
  HandOutLoop& operator=(const HandOutLoop&) = delete;
};
