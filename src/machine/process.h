// Ways out of the process and the periodic work that waits and the run loop share.
#pragma once
#include <csignal>
#include <string>

#include "machine/limits.h"

// Registered work runs on every way out (normal end, run-time error, Ctrl+C), last first:
// flushing byte files, writing the screenshot and sound file, restoring the terminal.
void AtProcessEnd(void (*hook)());
// Tests and the fuzzer: called instead of ending the process (it throws or jumps away).
extern void (*ExitTrap)(int code);
[[noreturn]] void EndProcess(int code);
// "zirko: " and the message as a line on stderr, for people. While the full-screen console
// holds the terminal, and during end-of-process work, it waits until the terminal is given back.
void Diagnostic(const std::string& message);
// An output file named on the command line (--sound-file, --screenshot) could not be written
// in full: the message waits until the terminal is given back, and a process that would have
// ended with exit code 0 ends with kExitIoError.
void OutputFileFailed(const std::string& message);
// The same with `code` in place of kExitIoError (the first failure's code is taken).
void OutputFileFailed(const std::string& message, int code);

// "Runtime error NNN at XXXX:XXXX." on the console, then a line for people on stderr
// naming the file, line and statement, and exit code NNN. The location is the code
// position of the running statement as two 16-bit halves.
[[noreturn]] void RunTimeError(int number, const std::string& why);

// An error of the running statement that is not a numbered run-time error (the graphics
// layer's): the caller has written the console's message; this adds the stderr line with
// the file, line and statement, and exits with code.
[[noreturn]] void StatementError(int code, const std::string& what);

// Ctrl+Break (Ctrl+C here, or closing the graphics window): "^C", exit code 255.
[[noreturn]] void CtrlBreak();

// A message on stderr (after the terminal is given back) and the given exit code.
[[noreturn]] void FatalMessage(int code, const std::string& message);

// The statement the run loop is executing, for messages (0 while loading).
extern CodePos CurrentStatement;

// The number of a signal that asks the process to end (SIGINT also for Ctrl+C or the close
// button in the graphics window); looked at by ServiceEvents. SIGINT ends as Ctrl+Break;
// SIGTERM, SIGHUP and SIGQUIT with "zirko: terminated by SIGTERM" on stderr and exit code
// 128 + the signal's number.
extern volatile std::sig_atomic_t BreakPending;
void InstallSignalHandlers();

// Periodic work: Ctrl+C, window events, a terminal refresh when one is due. Waits call it
// every few milliseconds, the run loop every few thousand statements.
void ServiceEvents();
void AtServiceEvents(void (*hook)());

// Work due before the process may wait on the user or the clock, so that what the program
// has written is in its files while it waits: key waits (when no key is ready), line reads,
// delays and sleeps call BeforeWaiting.
void AtWaiting(void (*hook)());
void BeforeWaiting();

// Milliseconds from an arbitrary start, monotonic.
int64_t MonotonicMs();

// Text meaning of a run-time error number, for the stderr line.
const char* RunTimeErrorMeaning(int number);
