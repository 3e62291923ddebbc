#include "machine/process.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interp/machine_state.h"
#include "options.h"
#include "machine/console.h"
#include "loader/source_loader.h"
#include "machine/cp866.h"

CodePos CurrentStatement = 0;
volatile std::sig_atomic_t BreakPending = 0;

namespace {

std::vector<void (*)()>& EndHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
std::vector<void (*)()>& EventHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
std::vector<void (*)()>& WaitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

void OnSignal(int sig) { BreakPending = sig; }

// The running statement's line, as text for people.
std::string StatementText(CodePos p) {
  if (p <= 0 || p > CodeLen) return {};
  CodePos start = p, end = p;
  while (start > 1 && Code[start - 1] != kLineFeed) --start;
  while (end <= CodeLen && Code[end] != kLineFeed) ++end;
  return Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(Code + start), size_t(end - start)));
}

bool ending = false;
std::vector<std::string> endWarnings;  // held back until the terminal is given back
int outputLostCode = 0;                // an output file could not be written: the exit code

}  // namespace

void (*ExitTrap)(int code) = nullptr;

void AtProcessEnd(void (*hook)()) { EndHooks().push_back(hook); }

void Diagnostic(const std::string& message) {
  const ConsoleRenderer* r = ConsoleRendererNow();
  if (ending || (r && r->HoldsTerminal() && isatty(STDERR_FILENO)))
    endWarnings.push_back(message);
  else
    std::fprintf(stderr, "zirko: %s\n", message.c_str());
}
void OutputFileFailed(const std::string& message) { OutputFileFailed(message, kExitIoError); }
void OutputFileFailed(const std::string& message, int code) {
  if (outputLostCode == 0) outputLostCode = code;
  endWarnings.push_back(message);
}
void AtServiceEvents(void (*hook)()) { EventHooks().push_back(hook); }
void AtWaiting(void (*hook)()) { WaitHooks().push_back(hook); }
void BeforeWaiting() {
  for (auto hook : WaitHooks()) hook();
}

[[noreturn]] static void Finish(int code, const std::string& message) {
  if (ExitTrap) {
    ConsoleRefresh();
    ExitTrap(code);
  }
  if (!ending) {
    ending = true;
    auto& hooks = EndHooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
    ConsoleShutdown();
    for (const auto& w : endWarnings) std::fprintf(stderr, "zirko: %s\n", w.c_str());
    if (outputLostCode != 0 && code == 0) code = outputLostCode;
  }
  if (!message.empty()) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

void EndProcess(int code) { Finish(code, {}); }

void FatalMessage(int code, const std::string& message) { Finish(code, "zirko: " + message); }

// "zirko: file:line: what" and the statement's text, for the stderr line.
static std::string DescribeStatement(const std::string& what) {
  std::string where = "zirko: ";
  SourcePlace place;
  if (CurrentStatement > 0 && LocateCode(CurrentStatement, place))
    where += place.file + ":" + std::to_string(place.line) + ": ";
  where += what;
  std::string stmt = StatementText(CurrentStatement);
  if (!stmt.empty()) where += "\n    " + stmt;
  return where;
}

void RunTimeError(int number, const std::string& why) {
  char text[64];
  CodePos at = CurrentStatement;
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", number % 1000, unsigned(at >> 16) & 0xFFFF,
                unsigned(at) & 0xFFFF);
  ConsoleWriteText(text);
  ConsoleLineEnd();
  std::string what = "run-time error " + std::to_string(number) + ": " + RunTimeErrorMeaning(number);
  if (!why.empty()) what += " (" + why + ")";
  Finish(number, DescribeStatement(what));
}

void StatementError(int code, const std::string& what) { Finish(code, DescribeStatement(what)); }

void CtrlBreak() {
  ConsoleWriteText("^C");
  ConsoleLineEnd();
  Finish(255, {});
}

// SIGINT is the PC's Ctrl+Break. The others end the process as they end any Unix program:
// nothing on the console, a line on stderr and 128 + the signal's number.
[[noreturn]] static void EndBySignal(int sig) {
  if (sig == SIGINT) CtrlBreak();
  Finish(128 + sig, std::string("zirko: terminated by SIG") + sigabbrev_np(sig));
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
}

void ServiceEvents() {
  if (BreakPending) EndBySignal(BreakPending);
  static int64_t lastRefresh = 0;
  int64_t now = MonotonicMs();
  if (now - lastRefresh >= 30) {  // output of a long computation still shows
    lastRefresh = now;
    ConsoleRefresh();
  }
  for (auto hook : EventHooks()) hook();
  if (BreakPending) EndBySignal(BreakPending);
}

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* RunTimeErrorMeaning(int number) {
  switch (number) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 100: return "read beyond the end of the file";
    case 101: return "write failed (disk full?)";
    case 103: return "file not open";
    case 106: return "invalid number typed";
    case 200: return "division by zero or overflow";
    case 201: return "stack underflow";
    case 202: return "stack overflow";
    case 203: return "out of memory";
    case 207: return "square root of a negative value";
    default: return "run-time error";
  }
}
