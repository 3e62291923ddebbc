#include "machine/process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"

CodePos CurrentStatement = 0;
volatile std::sig_atomic_t BreakPending = 0;
volatile std::sig_atomic_t BreakRepeated = 0;
void (*CtrlBreakWhileWaiting)() = nullptr;

namespace {

std::vector<void (*)()>& EndHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
std::vector<void (*)()>& EventHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
void AddHook(std::vector<void (*)()>& hooks, void (*hook)()) {
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}
std::vector<void (*)()>& WaitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

void OnSignal(int sig) {
  if (sig == SIGINT && BreakPending == SIGINT) BreakRepeated = 1;
  BreakPending = sig;
}

// Registration happens while the process sets up, never inside a handler; a fixed table,
// so that the handler reads nothing that can be moving.
constexpr int kCrashHooksMax = 8;
void (*crashHooks[kCrashHooksMax])();
volatile std::sig_atomic_t crashHookCount = 0;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
struct sigaction beforeCrashHandler[std::size(kCrashSignals)];

void OnCrash(int sig, siginfo_t* info, void*) {
  static volatile std::sig_atomic_t crashing = 0;
  if (!crashing) {
    crashing = 1;
    for (int i = crashHookCount; i-- > 0;) crashHooks[i]();
  }
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &beforeCrashHandler[i], nullptr);
  // A fault the processor raised comes again when the faulting instruction runs again on
  // return; a signal that was sent (kill, abort) is sent once more.
  if (info->si_code <= 0) raise(sig);
}

// The handler runs on a stack of its own, so that a stack overflow reaches it too. Once:
// a second time would take the handler for the action before it.
void InstallCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    static char crashStack[64 * 1024];
    stack_t own{};
    own.ss_sp = crashStack;
    own.ss_size = sizeof crashStack;
    sigaltstack(&own, nullptr);
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnCrash;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &sa, &beforeCrashHandler[i]);
}

}  // namespace

namespace {

bool ending = false;
std::vector<std::string> endWarnings;  // whole lines, held back until the terminal is given back
DiagnosticFormat diagnosticFormat = DiagnosticFormat::Plain;
int outputLostCode = 0;   // an output file could not be written: the exit code
int64_t lastRefresh = 0;  // when ServiceEvents last refreshed the console
int endingCode = 0;

}  // namespace

void (*DescribeStatementAt)(CodePos at, SourceProblem& problem) = nullptr;
void (*BeforeStatementError)(const std::string& what) = nullptr;

int EndingCode() { return endingCode; }

void ResetProcessEnd() {
  CurrentStatement = 0;
  BreakPending = 0;
  BreakRepeated = 0;
  CtrlBreakWhileWaiting = nullptr;
  ending = false;
  endWarnings.clear();
  outputLostCode = 0;
  lastRefresh = 0;
  diagnosticFormat = DiagnosticFormat::Plain;
  SetProblemSink(nullptr);
  endingCode = 0;
}

void AtProcessEnd(void (*hook)()) { AddHook(EndHooks(), hook); }

void AtCrash(void (*hook)()) {
  if (crashHookCount == kCrashHooksMax) std::abort();  // a table sized for the hosts there are
  crashHooks[crashHookCount] = hook;
  crashHookCount = crashHookCount + 1;
}

// One or more whole lines for stderr, held back as Diagnostic says.
static void WriteDiagnostic(const std::string& text) {
  const ConsoleRenderer* r = ConsoleRendererNow();
  if (ending || (r && r->HoldsTerminal() && isatty(STDERR_FILENO)))
    endWarnings.push_back(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}
void Diagnostic(const std::string& message) { WriteDiagnostic("zirko: " + message); }

void Notice(const std::string& message) {
  Diagnostic(message);
  ConsoleRenderer* r = ConsoleRendererNow();
  if (!ending && r && r->HoldsTerminal()) r->Note("zirko: " + message, false);
}

void SetDiagnosticFormat(DiagnosticFormat format) { diagnosticFormat = format; }

static std::string DiagnosticText(const SourceProblem& problem) {
  std::string where = problem.file.empty() ? "" : problem.file + ":" + std::to_string(problem.line) + ": ";
  if (diagnosticFormat == DiagnosticFormat::Gnu) {
    std::string text = (where.empty() ? "zirko: " : where) + (problem.warning ? "warning: " : "error: ") + problem.what;
    if (!problem.original.empty()) text += " (" + problem.original + ")";
    return text;
  }
  // The gnu format's keywords are what editors match: only the plain one's is translated.
  std::string text = "zirko: " + where + (problem.warning ? _("warning: ") : "") + problem.what;
  if (!problem.text.empty()) text += "\n    " + problem.text;
  return text;
}
static void (*problemSink)(const SourceProblem&) = nullptr;
void SetProblemSink(void (*sink)(const SourceProblem&)) { problemSink = sink; }
void Diagnostic(const SourceProblem& problem) {
  if (problemSink)
    problemSink(problem);
  else
    WriteDiagnostic(DiagnosticText(problem));
}

void OutputFileFailed(const std::string& message) { OutputFileFailed(message, kExitIoError); }
void OutputFileFailed(const std::string& message, int code) {
  if (outputLostCode == 0) outputLostCode = code;
  endWarnings.push_back("zirko: " + message);
}
void AtServiceEvents(void (*hook)()) { AddHook(EventHooks(), hook); }
void AtWaiting(void (*hook)()) { AddHook(WaitHooks(), hook); }
void BeforeWaiting() {
  for (auto hook : WaitHooks()) hook();
}

#ifdef ZIRKO_COVERAGE
extern "C" int __llvm_profile_write_file();
#endif

namespace {
FailureCatch* innermost = nullptr;  // the chain of catch points, through outer_
}  // namespace

FailureCatch::FailureCatch(void (*atRaise)(const Failure&)) : outer_(innermost), atRaise_(atRaise) { innermost = this; }
FailureCatch::~FailureCatch() { innermost = outer_; }
void FailureCatch::ForgetAll() { innermost = nullptr; }

[[noreturn]] static void Finish(int code, const std::string& message) {
  if (!ending) {
    ending = true;
    endingCode = code;
    for (auto hook : EndHooks()) hook();
    ConsoleShutdown();
    for (const auto& w : endWarnings) std::fprintf(stderr, "%s\n", w.c_str());
    if (outputLostCode != 0 && code == 0) code = outputLostCode;
  }
  if (!message.empty()) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(nullptr);
#ifdef ZIRKO_COVERAGE
  __llvm_profile_write_file();  // which the exit handlers would have done
#endif
  std::_Exit(code);
}

void RaiseFailure(Failure failure) {
  if (FailureCatch* c = innermost) {
    if (c->atRaise_) c->atRaise_(failure);
    throw std::move(failure);
  }
  if (!failure.shown.empty()) {
    ConsoleWriteText(failure.shown);
    ConsoleLineEnd();
  }
  Finish(failure.code, failure.message);
}

void EndProcess(int code) { RaiseFailure({code, {}, {}, {}}); }

void FatalMessage(int code, const std::string& message) { RaiseFailure({code, {}, message, "zirko: " + message}); }

// The stderr lines of an error of the running statement, whose console message was `shown`.
static std::string DescribeStatement(const std::string& what, const std::string& shown) {
  SourceProblem problem{{}, 0, false, what, {}, Cp866ToUtf8(shown)};
  if (DescribeStatementAt) DescribeStatementAt(CurrentStatement, problem);
  return DiagnosticText(problem);
}

void RunTimeError(RunError error, const std::string& why) {
  const int number = int(error);
  std::string what = RunTimeErrorText(error);
  if (!why.empty()) what += " (" + why + ")";
  if (BeforeStatementError) BeforeStatementError(what);
  char text[64];
  CodePos at = CurrentStatement;
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", number % 1000, unsigned(at >> 16) & 0xFFFF,
                unsigned(at) & 0xFFFF);
  std::string message = DescribeStatement(what, text);
  RaiseFailure({number, text, std::move(what), std::move(message)});
}

void StatementError(int code, const std::string& shown, const std::string& what) {
  if (BeforeStatementError) BeforeStatementError(what);
  RaiseFailure({code, shown, what, DescribeStatement(what, shown)});
}

void CtrlBreak() { RaiseFailure({kExitCtrlBreak, "^C", {}, {}}); }

// The signals handled besides SIGINT, by name (not every C library has sigabbrev_np).
static const char* SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "TERM";
    case SIGHUP: return "HUP";
    case SIGQUIT: return "QUIT";
    default: return "?";
  }
}

// SIGINT is the PC's Ctrl+Break. The others end the process as they end any Unix program:
// nothing on the console, a line on stderr and 128 + the signal's number.
void EndByPendingSignal() {
  int sig = BreakPending;
  if (sig == SIGINT) CtrlBreak();
  std::string what = Format(_("terminated by SIG%s"), SignalName(sig));
  RaiseFailure({kExitSignal + sig, {}, what, "zirko: " + what});
}

void TakePendingSignal() {
  if (BreakPending == SIGINT && !BreakRepeated && CtrlBreakWhileWaiting) {
    BreakPending = 0;
    CtrlBreakWhileWaiting();
    return;
  }
  EndByPendingSignal();
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
  InstallCrashHandlers();
}

void ServiceEvents() {
  if (BreakPending) TakePendingSignal();
  int64_t now = MonotonicMs();
  if (now - lastRefresh >= 30) {  // output of a long computation still shows
    lastRefresh = now;
    ConsoleRefresh();
  }
  for (auto hook : EventHooks()) hook();
  if (BreakPending) TakePendingSignal();
}

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string RunTimeErrorText(RunError error) {
  const char* meaning = "";
  switch (error) {
#define ZIRKO_RUN_ERROR_MEANING(name, number, what) \
  case RunError::name: meaning = what; break;
    ZIRKO_RUN_ERRORS(ZIRKO_RUN_ERROR_MEANING)
#undef ZIRKO_RUN_ERROR_MEANING
  }
  return Format(_("run-time error %d: %s"), int(error), *meaning ? Translated(meaning) : "");
}
