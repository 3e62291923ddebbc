// Loads and runs arbitrary programs. An input is split on its first two 0 bytes into the
// main source (main.zk), an include file (inc.zk, reached with USES 'inc.zk') and the
// keyboard input; each runs in the sandbox directory with a step limit, headless graphics
// (the driver file is there) and clocks that never sleep.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/machine_state.h"
#include "core/options.h"
#include "core/run_loop.h"
#include "devices/graphics_driver.h"
#include "fuzz_support.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"

namespace {

std::string_view TakePart(std::string_view& rest) {
  size_t end = rest.find('\0');
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

// The linked image, to check that running never writes into it.
uint8_t linked[sizeof Code];

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_program: %s (Sp %d, Pp %d, Level %d, CodeLen %d)\n", what, Sp, Pp, Level, int(CodeLen));
  std::abort();
}

// What the driver does once options and the console are set: load, close the image, link,
// run (which always ends through ExitTrap).
void LoadAndRun() {
  SetCodeByte(1, kLineFeed);
  CodeLen = 1;
  SourceName = "main.zk";
  LoadSource(SourceName);
  if (LoadFailed) return;
  if (CodeLen > kCodeSize - kClosingBytes) Fail("the loader left no room for the closing bytes");
  SetCodeByte(++CodeLen, kLineFeed);
  SetCodeByte(++CodeLen, kEndMark);
  ResolveLabels();
  std::memcpy(linked, Code, sizeof Code);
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view source = TakePart(rest);
  std::string_view include = TakePart(rest);
  FuzzClearDirectory();
  FuzzWriteFile("main.zk", source);
  FuzzWriteFile("inc.zk", include);
  FuzzWriteFile("SVGA256.BGI", DriverFileImage());
  FuzzResetState(rest);
  try {
    LoadAndRun();
  } catch (const FuzzExit&) {
    if (!LoadFailed) CheckAfterRun();
  }
  return 0;
}
