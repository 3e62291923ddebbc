// Ways out of the process and the periodic work that waits and the run loop share.
#pragma once
#include <csignal>
#include <string>
#include <utility>

#include "machine/limits.h"
#include "machine/messages.h"

// The process's own exit codes; a run-time error ends with its number instead.
inline constexpr int kExitGraphicsError = 1;  // a drawing service while no graphics mode is open
inline constexpr int kExitUsage = 64;         // a bad command line, or an output file refused before the run (EX_USAGE)
inline constexpr int kExitNoInput = 66;     // the program kept reading after its standard input had ended (EX_NOINPUT)
inline constexpr int kExitIoError = 74;     // an output file could not be written at the end (EX_IOERR)
inline constexpr int kExitStepLimit = 124;  // the step limit stopped the program, as timeout(1) ends a command
inline constexpr int kExitSignal = 128;     // plus the number of the signal that ended the process
inline constexpr int kExitCtrlBreak = 255;  // Ctrl+Break (Ctrl+C, or the graphics window closed)

// Registered work runs on every way out (normal end, run-time error, Ctrl+C), in the order
// registered: the modules' as InstallModules (src/process_reset.cpp) lists them, then what
// the entry adds after it (the screen dump). Then the terminal is given back. A hook
// registered again keeps its first place.
void AtProcessEnd(void (*hook)());
// As at the start of the process: no end begun, no warning held back, no output file lost,
// no signal pending, no statement running. The hooks and the protected calls stay.
void ResetProcessEnd();
[[noreturn]] void EndProcess(int code);

// One way out of the process, as it would be reported: every way out (a run-time or
// statement error, Ctrl+Break, a signal, a fatal message, the program's end) is a failure.
struct Failure {
  int code = 0;         // the exit code the process would end with
  std::string shown;    // the console's line for it, code page 866 ("Runtime error ...", "^C"), or empty
  std::string what;     // what went wrong, for people ("run-time error 200: ..."), or empty
  std::string message;  // the text the process would end with on stderr (no last line feed), or empty
};

// Protected calls, after Lua's luaD_pcall and luaD_throw. ProtectedCall(f, failure) runs f;
// a way out of the process while it runs raises its failure instead, which leaves f and
// comes back here: false, with the failure. True when f returned. Protected calls nest, and
// the innermost catches. With none active a way out reports and ends the process as ever
// (the console's line, the end-of-process work, the stderr lines, the exit code), and the run
// pays nothing for the protection it does not use.
//
// What a caught failure leaves: the process's report is not made (no console line, no end
// hooks, nothing on stderr; the catcher has them in the failure), and nothing is put back:
// what ran before the failure stays done (console output, cells written, the debugger's stop
// at a failing statement through BeforeStatementError), and the stacks, Sp and
// CurrentStatement are as the failing operation left them for the error's report. A caller
// that must leave the machine as it was (the debugger's print) saves and restores it.
//
// Failures are C++ exceptions. The web build never enters a protected call (its page starts
// no debugger and runs no tests), so nothing is thrown there: it needs no exception catching
// (emscripten's default, catching off) and no setjmp, which would skip the destructors of
// the strings that the error paths build.
// atRaise: as FailureCatch's, below.
template <class F>
bool ProtectedCall(F&& f, Failure& failure, void (*atRaise)(const Failure&) = nullptr);

// The failure to the innermost catch point; with none, reported and the process ended.
[[noreturn]] void RaiseFailure(Failure failure);

// The protected call's catch point, as a scope: while one lives, a way out of the process
// throws its failure. atRaise, when given, runs where the failure is raised, before the
// stack unwinds (as Lua's message handler does). Tests keep one for the length of a test
// (tests/unit/exit_trap.h), with the console line shown at the raise as the process would
// show it.
class FailureCatch {
 public:
  explicit FailureCatch(void (*atRaise)(const Failure&) = nullptr);
  ~FailureCatch();
  FailureCatch(const FailureCatch&) = delete;
  FailureCatch& operator=(const FailureCatch&) = delete;
  // A forked child that is to end for real: no catch point from here on (its copies of the
  // parent's are never left).
  static void ForgetAll();

 private:
  FailureCatch* outer_;
  void (*atRaise_)(const Failure&);
  friend void RaiseFailure(Failure failure);
};

template <class F>
bool ProtectedCall(F&& f, Failure& failure, void (*atRaise)(const Failure&)) {
  FailureCatch here(atRaise);
  try {
    f();
    return true;
  } catch (Failure& raised) {
    failure = std::move(raised);
    return false;
  }
}
// "zirko: " and the message as a line on stderr, for people. While the full-screen console
// holds the terminal, and during end-of-process work, it waits until the terminal is given back.
void Diagnostic(const std::string& message);
// A Diagnostic the user should see when it happens (no window, no sound): while the
// full-screen view holds the terminal, it also shows it over the screen for a few seconds.
void Notice(const std::string& message);

// How a problem at a source line is written on stderr. Plain, for people: "zirko: FILE:LINE:
// WHAT" ("warning: WHAT" for a warning) and the source line's text indented on the next
// line. Gnu, for editors' problem matchers and make-style tools: one line "FILE:LINE: error:
// WHAT (ORIGINAL)", ORIGINAL being what the console showed; "zirko: error: ..." where no
// line is known.
enum class DiagnosticFormat { Plain, Gnu };
// Handed by the entry; ResetProcessEnd makes it Plain again.
void SetDiagnosticFormat(DiagnosticFormat format);
struct SourceProblem {
  std::string file;  // empty when no line is known
  int line = 0;
  bool warning = false;
  std::string what;      // in English
  std::string text;      // the source line or statement it is about (UTF-8), or empty
  std::string original;  // the console's own message (UTF-8), or empty
};
// The problem as one diagnostic (held back as Diagnostic is).
void Diagnostic(const SourceProblem& problem);
// While a sink is set, problems go to it instead of stderr (a language server collects them);
// ResetProcessEnd takes it away.
void SetProblemSink(void (*sink)(const SourceProblem& problem));
// An output file named on the command line (--sound-file, --screenshot) could not be written
// in full: the message waits until the terminal is given back, and a process that would have
// ended with exit code 0 ends with kExitIoError.
void OutputFileFailed(const std::string& message);
// The same with `code` in place of kExitIoError (the first failure's code is taken).
void OutputFileFailed(const std::string& message, int code);

// The run-time errors, by the numbers programs and their users see (the numbers of DOS
// and of the runtime the system was built with), with what each means on stderr (marked for
// translation, translated where the line is made):
//   X(name, number, meaning)
#define ZIRKO_RUN_ERRORS(X)                                  \
  X(FileNotFound, 2, N_("file not found"))                   \
  X(PathNotFound, 3, N_("path not found"))                   \
  X(TooManyOpenFiles, 4, N_("too many open files"))          \
  X(AccessDenied, 5, N_("access denied"))                    \
  X(ReadFailed, 100, N_("read beyond the end of the file"))  \
  X(WriteFailed, 101, N_("write failed (disk full?)"))       \
  X(FileNotOpen, 103, N_("file not open"))                   \
  X(InvalidNumber, 106, N_("invalid number typed"))          \
  X(DivisionByZero, 200, N_("division by zero or overflow")) \
  X(StackUnderflow, 201, N_("stack underflow"))              \
  X(StackOverflow, 202, N_("stack overflow"))                \
  X(OutOfMemory, 203, N_("out of memory"))                   \
  X(NegativeRoot, 207, N_("square root of a negative value"))

enum class RunError : int {
#define ZIRKO_RUN_ERROR_ENUM(name, number, meaning) name = number,
  ZIRKO_RUN_ERRORS(ZIRKO_RUN_ERROR_ENUM)
#undef ZIRKO_RUN_ERROR_ENUM
};

// "Runtime error NNN at XXXX:XXXX." on the console, then a line for people on stderr
// naming the file, line and statement, and exit code NNN. The location is the code
// position of the running statement as two 16-bit halves.
[[noreturn]] void RunTimeError(RunError error, const std::string& why);

// An error of the running statement that is not a numbered run-time error (the graphics
// layer's): `shown` on the console, then the stderr line with the file, line and
// statement, and exit code `code`.
[[noreturn]] void StatementError(int code, const std::string& shown, const std::string& what);

// The debugger's look at a failing statement before its error is taken (what: the error's
// meaning, as the stderr line gives it); null when nothing is debugged.
extern void (*BeforeStatementError)(const std::string& what);
// The exit code the process is ending with, for the end-of-process hooks (0 before).
int EndingCode();

// Ctrl+Break (Ctrl+C here, or closing the graphics window): "^C", exit code 255.
[[noreturn]] void CtrlBreak();

// A message on stderr (after the terminal is given back) and the given exit code.
[[noreturn]] void FatalMessage(int code, const std::string& message);

// Fills in the place (file, line) and text of the statement at code position `at` for an
// error's stderr lines. The language sets it, since only it knows its code image and where
// its lines came from; unset, or for a position it does not know, the lines carry no place.
extern void (*DescribeStatementAt)(CodePos at, SourceProblem& problem);

// The statement the run loop is executing, for messages (0 while loading).
extern CodePos CurrentStatement;

// The number of a signal that asks the process to end (SIGINT also for Ctrl+C or the close
// button in the graphics window); looked at by ServiceEvents. SIGINT ends as Ctrl+Break;
// SIGTERM, SIGHUP and SIGQUIT with "zirko: terminated by SIGTERM" on stderr and exit code
// 128 + the signal's number.
extern volatile std::sig_atomic_t BreakPending;
// Set when a second SIGINT came before the first was taken: Ctrl+C twice ends the run,
// also under the debugger.
extern volatile std::sig_atomic_t BreakRepeated;
// Ends the process as the pending signal asks (BreakPending set): for a wait that the
// signal interrupted.
[[noreturn]] void EndByPendingSignal();
// The debugger's stop for a Ctrl+Break that comes while a statement waits (for a key, a
// line, the clock); the wait goes on after it, and so reads again. Null when nothing is
// debugged.
extern void (*CtrlBreakWhileWaiting)();
// A wait's answer to a pending signal (BreakPending set): a single Ctrl+Break under the
// debugger stops there and returns, BreakPending cleared, for the wait to go on; anything
// else ends the process as EndByPendingSignal does.
void TakePendingSignal();
// Also sets up the handling of faults (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL), see AtCrash.
void InstallSignalHandlers();

// Work that must happen even when the process dies of a fault: a host registers how the
// terminal is given back. Each hook runs inside the signal handler, last registered first,
// so it may only do async-signal-safe things (tcsetattr, write) with what it prepared
// beforehand; then the signal takes its course as it would have without the handler (the
// default action, or a sanitizer's report).
void AtCrash(void (*hook)());

// Periodic work: Ctrl+C, window events, a terminal refresh when one is due. Waits call it
// every few milliseconds, the run loop every few thousand statements.
void ServiceEvents();
void AtServiceEvents(void (*hook)());  // a hook registered again runs once

// Work due before the process may wait on the user or the clock, so that what the program
// has written is in its files while it waits: key waits (when no key is ready), line reads,
// delays and sleeps call BeforeWaiting.
void AtWaiting(void (*hook)());
void BeforeWaiting();

// Milliseconds from an arbitrary start, monotonic.
int64_t MonotonicMs();

// How the stderr line names a run-time error: "run-time error NNN: " and what it means.
std::string RunTimeErrorText(RunError error);
