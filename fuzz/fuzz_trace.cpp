// The statement trace and the ops trace. An input is split on its first 0 byte into a program
// (main.zk) and the keyboard input; it runs as fuzz_program runs it, with both traces written
// to files. Both must be well-formed UTF-8 made of whole lines; each statement line must be
// "main.zk:LINE: TEXT  [Level L, Sp S, Pp P]" with the three within their tables, and each
// ops line either a head that names the line ("main.zk:LINE:" or "@POS:") or an operation
// indented under it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "interp/code_cache.h"
#include "interp/run_loop.h"
#include "machine/limits.h"
#include "process_reset.h"

namespace {

const char* const kTarget = "fuzz_trace";

bool Digits(std::string_view s, size_t& i) {
  size_t start = i;
  if (i < s.size() && s[i] == '-') ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start && s[i - 1] != '-';
}

// "main.zk:LINE:" or "@POS:" at the start of line; i is then after the colon.
bool Head(std::string_view line, size_t& i) {
  i = 0;
  if (line.starts_with("main.zk:"))
    i = 8;
  else if (line.starts_with("@"))
    i = 1;
  else
    return false;
  return Digits(line, i) && i < line.size() && line[i++] == ':';
}

void Check(bool ok, const std::string& what, std::string_view line) {
  if (!ok) FuzzFail(kTarget, what + ": \"" + std::string(line) + "\"");
}

void CheckLines(std::string_view text, const char* name, void (*checkLine)(std::string_view)) {
  size_t bad = FuzzUtf8ErrorAt(text);
  if (bad != std::string_view::npos) FuzzFail(kTarget, std::string(name) + " not UTF-8 at byte " + std::to_string(bad));
  if (!text.empty() && text.back() != '\n') FuzzFail(kTarget, std::string(name) + " ends inside a line");
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    checkLine(text.substr(at, end - at));
    at = end + 1;
  }
}

// Level, Sp and Pp as the run loop keeps them: from 0 up to the size of their tables.
void CheckStatement(std::string_view line) {
  size_t i;
  Check(Head(line, i) && i < line.size() && line[i] == ' ', "a statement without its place", line);
  size_t bracket = line.rfind("  [Level ");
  Check(bracket != std::string_view::npos && bracket >= i, "a statement without its stacks", line);
  const int limits[3] = {kRetSize, kStackSize, kPStackSize};
  const char* names[3] = {"  [Level ", ", Sp ", ", Pp "};
  size_t at = bracket;
  for (int k = 0; k < 3; ++k) {
    std::string_view name = names[k];
    Check(line.substr(at, name.size()) == name, "the stacks out of their order", line);
    at += name.size();
    size_t from = at;
    Check(Digits(line, at), "a stack that is no number", line);
    long value = std::stol(std::string(line.substr(from, at - from)));
    Check(value >= 0 && value <= limits[k], "a stack beyond its table", line);
  }
  Check(line.substr(at) == "]", "more after the stacks", line);
}

void CheckOp(std::string_view line) {
  size_t i;
  Check(line.starts_with("  ") || Head(line, i), "an ops line that is neither head nor operation", line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view source = FuzzTakePart(rest);
  FuzzClearDirectory();
  FuzzWriteFile("main.zk", source);
  FuzzResetState(rest);
  RunSettings run;
  run.noWait = true;
  run.maxSteps = 2000;  // every statement is a line of the trace
  run.traceFile = "trace.txt";
  SetRunSettings(run);
  SetCodeCacheSettings({"ops.txt"});
  try {
    OpenOpsTrace();
    if (FuzzLoadProgram()) RunProgram();
  } catch (const ExitCalled&) {
  }
  ResetProcessState();  // closes both traces
  CheckLines(FuzzReadFile("trace.txt"), "the statement trace", CheckStatement);
  CheckLines(FuzzReadFile("ops.txt"), "the ops trace", CheckOp);
  return 0;
}
