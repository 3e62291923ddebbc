// Fatal paths without ending the test binary or the fuzz target: while a TrapExit lives,
// every way out of the process comes back as a thrown ExitCalled with its exit code.
#pragma once
#include "machine/process.h"

struct ExitCalled {
  int code;
};

// Traps nest: each puts back the trap that was there before it.
class TrapExit {
 public:
  TrapExit() : outer_(ExitTrap) {
    ExitTrap = [](int code) { throw ExitCalled{code}; };
  }
  ~TrapExit() { ExitTrap = outer_; }
  TrapExit(const TrapExit&) = delete;
  TrapExit& operator=(const TrapExit&) = delete;

 private:
  void (*outer_)(int);
};

// The exit code of the process end that f causes, or -1 when f returns.
template <class F>
int ExitCodeOf(F&& f) {
  TrapExit trap;
  try {
    f();
  } catch (const ExitCalled& e) {
    return e.code;
  }
  return -1;
}
