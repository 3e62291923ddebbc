// The debugger's core: breakpoints, watches, stepping, the commands and their answers.
// A front (a command file, the full-screen view, a test) hands it commands as text while
// the program is stopped and shows the answer lines it gets back; the core never touches
// a terminal. Answers are lines that start with a fixed word, so that scripts can read
// them (docs/zirko.1 lists them).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/limits.h"

class DebugFront {
 public:
  virtual ~DebugFront() = default;
  // The program is stopped: the next command. False when no more come; the program then
  // runs on to its end without stopping.
  virtual bool NextCommand(std::string& command) = 0;
  virtual void Answer(const std::string& line) = 0;
  // The command just answered lets the program go on.
  virtual void Resuming() {}
};

// Attaches the debugger to the coming run: it stops before the first statement.
void StartDebugger(std::unique_ptr<DebugFront> front);
// A debugged run's end said to the front ("exited with N").
void InstallDebugger();
// As at the start of the process: no debugger, no breakpoints.
void ResetDebugger();

// What a front shows of the stopped program.
struct DebugFrame {
  CodePos at = 0;                              // the statement about to run (frame 0), or the caller's call statement
  std::vector<std::pair<Value, Value>> saved;  // the frame's saved cells: address, value
};
// The call chain, innermost first; its last entry is the main program's.
std::vector<DebugFrame> DebugFrames();
// The line the last stop named: the statement about to run, the failing one, or the
// label line a breakpoint stood on.
CodePos DebugPosition();
// The code position a breakpoint or watch stands at (watches: 0), by number.
struct DebugMark {
  int number = 0;
  CodePos at = 0;               // breakpoints: the line's first byte
  int32_t first = 0, last = 0;  // watches: the cells
  bool stops = true;            // watches: false for a display, which only shows them
};
std::vector<DebugMark> DebugMarks();
// The statements run last, oldest first.
std::vector<CodePos> DebugHistory();
// " V1 V2 ..." of count values.
std::string DebugValueList(const Value* first, int count);
// "FILE:LINE" of a code position ("@P" when no file holds it).
std::string DebugPlace(CodePos p);

// One command, as a front sends it; the answers go to the front. True when the program
// is to go on (run, step, ...), false when the debugger stays stopped.
bool DebugCommand(const std::string& command);

// `print`'s evaluation: the expression (UTF-8, in the language's syntax, with or without
// its brackets) decoded and run as a run evaluates one, on the current stacks; the machine
// is left exactly as it was, also when the expression fails, which a protected call
// catches. A read of a port (cell 1 or 2) fails instead of reading the keyboard. True with
// the value list in values; false with why, in the run-time error's words.
bool DebugEvaluate(const std::string& expression, std::vector<Value>& values, std::string& why);
