// What both fuzz targets share: a sandbox directory, keyboard input from bytes, fake
// clocks, and the reset of every piece of global state between two inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every way out of the process comes back as a thrown ExitCalled (the unit tests' trap).
#include "exit_trap.h"
#include "machine/console.h"

// A console that shows nothing.
class NullRenderer final : public ConsoleRenderer {
 public:
  void Written(uint8_t) override {}
};

// Once per process, from LLVMFuzzerInitialize: SDL's dummy drivers, a fresh directory
// under $TMPDIR or /tmp that the process works in (removed at exit), the fake clocks, the exit trap, and
// the settings every input runs with. libFuzzer reads its arguments after this call, so
// relative paths among them (corpus directories, inputs, artifact places) are made
// absolute first, and crash artifacts go to the directory the fuzzer was started in.
void FuzzSetUp(int* argc, char*** argv);

// Everything global back to its start state (ResetProcessState, then the settings every
// input runs with and the fake clocks' start), and five seconds for the next run (after
// which it ends as at the step limit). The console reads `keys`: each byte is one key,
// except that byte 0 makes the byte after it the scan code of a key without a character.
// After the last key a key reads 26 and a line reads empty.
void FuzzResetState(std::string_view keys);
// Whether the run since then ended because its time was up, which depends on the machine's
// load: such a run is no ground for comparing two runs of an input.
bool FuzzRanOutOfTime();

// Removes every file in the working directory.
void FuzzClearDirectory();
// Writes a file in the working directory.
void FuzzWriteFile(const char* name, std::string_view bytes);
// A file of the working directory (or any path), whole; empty when it cannot be read.
std::string FuzzReadFile(const char* name);

// The part of rest up to its first 0 byte, which rest then starts after (all of rest when it
// has none).
std::string_view FuzzTakePart(std::string_view& rest);

// Loads main.zk as the driver does, and closes and links the image; false when the load
// failed. Aborts when the loader left no room for the closing bytes.
bool FuzzLoadProgram();

// Where a text stops being well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF), or npos when it is well-formed throughout.
size_t FuzzUtf8ErrorAt(std::string_view text);

// Operands taken from the input one after another; zeros once it has ended.
struct FuzzReader {
  std::string_view bytes;
  size_t at = 0;
  bool More() const { return at < bytes.size(); }
  uint8_t Byte() { return at < bytes.size() ? uint8_t(bytes[at++]) : 0; }
  std::string_view Text(size_t n) {
    std::string_view t = bytes.substr(at < bytes.size() ? at : bytes.size(), n);
    at += t.size();
    return t;
  }
  // Fills n bytes from what is left of the input, over and over (zeros when nothing is).
  void Fill(uint8_t* to, size_t n) const {
    std::string_view rest = bytes.substr(at < bytes.size() ? at : bytes.size());
    for (size_t i = 0; i < n; ++i) to[i] = rest.empty() ? 0 : uint8_t(rest[i % rest.size()]);
  }
};

// Carries out console operation `op` (0-6: a byte, a text, a colour, a line end, a move, a
// clear, a scroll) with its operands from `in`; false for any other op, which is the caller's.
bool FuzzConsoleOp(FuzzReader& in, int op);

// Stops the target with the finding on standard error.
[[noreturn]] void FuzzFail(const char* target, const std::string& what);
