// Fatal paths without ending the test binary or the fuzz target, through the process's
// protected calls (machine/process.h): while a TrapExit lives, every way out of the process
// comes back as a thrown ExitCalled, the failure with its exit code.
#pragma once
#include "machine/console.h"
#include "machine/process.h"

using ExitCalled = Failure;

// At the raise, what the process shows before it ends: the failure's console line, and the
// screen brought up to date, so that a test sees the console as the user would.
inline void ShowOnConsole(const Failure& failure) {
  if (!failure.shown.empty()) {
    ConsoleWriteText(failure.shown);
    ConsoleLineEnd();
  }
  ConsoleRefresh();
}

// A catch point for a whole test (a fixture's member) or fuzz target; traps nest with the
// protected calls, the innermost catching.
class TrapExit {
 public:
  TrapExit() : catch_(ShowOnConsole) {}

 private:
  FailureCatch catch_;
};

// The exit code of the process end that f causes, or -1 when f returns.
template <class F>
int ExitCodeOf(F&& f) {
  Failure failure;
  return ProtectedCall(f, failure, ShowOnConsole) ? -1 : failure.code;
}
