// Loads and runs arbitrary programs. An input is split on its first two 0 bytes into the
// main source (main.zk), an include file (inc.zk, reached with USES 'inc.zk') and the
// keyboard input; each runs in the sandbox directory with a step limit, headless graphics
// (the driver file is there) and clocks that never sleep. Besides the sanitizers, every run
// checks that the loader left room for the closing bytes, that the stacks stayed within
// their tables and that nothing wrote into the code image; and every input runs through the
// web build's executor loop too, which must end it the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "hand_out_loop.h"
#include "image/code_image.h"
#include "interp/data_cells.h"
#include "interp/run_loop.h"
#include "interp/stacks.h"
#include "machine/graphics_driver.h"
#include "machine/real_memory.h"

namespace {

// The linked image, to check that running never writes into it.
uint8_t linked[sizeof Code];
bool running = false;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_program: %s (Sp %d, Pp %d, Level %d, CodeLen %d)\n", what, Sp, Pp, Level, int(CodeLen));
  std::abort();
}

// What the driver does once options and the console are set: load, close the image, link,
// run (which always ends in the exit trap).
void LoadAndRun() {
  if (!FuzzLoadProgram()) return;
  std::memcpy(linked, Code, sizeof Code);
  running = true;
  RunProgram();
}

// However a run ends, the stacks are within their tables and the image is as linked
// (with the end mark the run loop adds).
void CheckAfterRun() {
  if (Sp < 0 || Sp > kStackSize) Fail("the evaluation stack pointer left its table");
  if (Pp < 0 || Pp > kPStackSize) Fail("the parameter stack pointer left its table");
  if (Level < 0 || Level > kRetSize) Fail("the control stack level left its table");
  if (CodeLen < 1 || CodeLen > kCodeSize) Fail("the image length left its table");
  linked[CodeLen] = kEndMark;
  if (std::memcmp(linked, Code, sizeof Code) != 0) Fail("the run changed the code image");
}

// One whole run of the input; the exit code (-1 when the load failed).
int RunOnce(std::string_view source, std::string_view include, std::string_view keys) {
  FuzzClearDirectory();
  FuzzWriteFile("main.zk", source);
  FuzzWriteFile("inc.zk", include);
  FuzzWriteFile("SVGA256.BGI", DriverFileImage());
  FuzzResetState(keys);
  running = false;
  try {
    LoadAndRun();
  } catch (const ExitCalled& e) {
    if (running) CheckAfterRun();
    return running ? e.code : -1;
  }
  return -1;
}

// What a run leaves that a program could see: the text screen and the data cells.
std::string Outcome(int code) {
  std::string s = std::to_string(code) + ":";
  s.append(reinterpret_cast<const char*>(RealMemory + kVideoText), kVideoTextBytes);
  s.append(reinterpret_cast<const char*>(Mem), 2 * (kMemCells + 1));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view source = FuzzTakePart(rest);
  std::string_view include = FuzzTakePart(rest);
  int code = RunOnce(source, include, rest);
  if (FuzzRanOutOfTime()) return 0;  // a second run may end elsewhere
  // Every input runs a second time in the web build's loop, which hands the operations that
  // can wait out to its caller: it must end the same way.
  std::string first = Outcome(code);
  {
    HandOutLoop loop;
    std::string second = Outcome(RunOnce(source, include, rest));
    if (!FuzzRanOutOfTime() && second != first) Fail("the web build's loop ended the input otherwise");
  }
  // ZIRKO_FUZZ_TWICE=1 runs it once more in this build's loop, which must end the same way
  // again: a check that the reset between inputs leaves nothing behind.
  static const bool twice = std::getenv("ZIRKO_FUZZ_TWICE") != nullptr;
  if (twice) {
    std::string third = Outcome(RunOnce(source, include, rest));
    if (!FuzzRanOutOfTime() && third != first) Fail("a second run of the input ended otherwise");
  }
  return 0;
}
