// The debugger's commands on a program. An input is split on its first 0 byte into the
// program (main.zk) and the debugger's commands, one a line; the program runs under the
// debugger with those commands (after the last the run goes on to its end or the step
// limit). Besides the sanitizers: a `print` changes nothing (the stacks, the control
// stack, the data cells, the random generator, the code image, the running statement), and
// no command leaves a stack pointer outside its table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "image/code_image.h"
#include "interp/data_cells.h"
#include "interp/debugger.h"
#include "interp/evaluator.h"
#include "interp/run_loop.h"
#include "interp/stacks.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "session.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& command) {
  std::fprintf(stderr, "fuzz_debugger: %s (command \"%s\")\n", what, command.c_str());
  std::abort();
}

// Everything a program could see of the machine, and the generator.
std::string State() {
  std::string s;
  auto add = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  add(Stack, sizeof Stack);
  add(PStack, sizeof PStack);
  add(Ret, sizeof Ret);
  add(Code, sizeof Code);  // print's text goes past the program while it runs
  int pointers[5] = {Sp, Pp, Level, CodeLen, CurrentStatement};
  add(pointers, sizeof pointers);
  add(Mem, 2 * (kMemCells + 1));
  uint64_t random = RandomState();
  add(&random, sizeof random);
  return s;
}

class Commands final : public DebugFront {
 public:
  explicit Commands(std::string_view text) : text_(text) {}
  bool NextCommand(std::string& command) override {
    Check();
    if (text_.empty() || ++given_ > 64) return false;
    size_t end = text_.find('\n');
    command = std::string(text_.substr(0, end));
    text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
    // A quit would end the run at once; the program's own end comes soon enough.
    if (command.rfind("q", 0) == 0) command = "where";
    last_ = command;
    before_ = command.rfind("print", 0) == 0 || command.rfind("p ", 0) == 0 ? State() : std::string();
    return true;
  }
  void Answer(const std::string&) override {}

 private:
  // Called again after each command that left the program stopped.
  void Check() {
    if (Sp < 0 || Sp > kStackSize || Pp < 0 || Pp > kPStackSize || Level < 0 || Level > kRetSize)
      Fail("a stack pointer left its table", last_);
    if (!before_.empty() && State() != before_) Fail("print changed the machine", last_);
    before_.clear();
  }

  std::string_view text_;
  int given_ = 0;
  std::string last_, before_;
};

void LoadAndRun(std::string_view commands) {
  SetCodeByte(1, kLineFeed);
  CodeLen = 1;
  SourceName = "main.zk";
  if (!LoadSource(SourceName)) return;
  SetCodeByte(++CodeLen, kLineFeed);
  SetCodeByte(++CodeLen, kEndMark);
  ResolveLabels();
  StartDebugger(std::make_unique<Commands>(commands));
  RunProgram();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view commands(reinterpret_cast<const char*>(data), size);
  std::string_view source = FuzzTakePart(commands);
  FuzzClearDirectory();
  FuzzWriteFile("main.zk", source);
  FuzzResetState({});
  try {
    LoadAndRun(commands);
  } catch (const ExitCalled&) {
  }
  return 0;
}
