/*
 * Interprets the loaded code bytes line by line: RunProgram looks for the next line feed, takes
 * the byte after it as the statement's kind and hands over to the matching routine. Ret[Level] is
 * the shared read position, which DoPrint moves on as well. Periodic cuts the run into intervals,
 * for events and the step budget.
 */
#include "core/run_loop.h"

#include "core/machine_state.h"
#include "core/options.h"
#include "core/process.h"
#include "devices/console.h"
#include "devices/services.h"
#include "interp/control_transfer.h"
#include "interp/data_statements.h"
#include "loader/source_loader.h"
#include "platform/cp866.h"

namespace {

constexpr int kEventInterval = 4096;  // statements between two looks at Ctrl+C and the window
int64_t stepsLeft = 0;                // --max-steps budget after the current interval

[[noreturn]] void StepLimitReached() {
  FatalMessage(kExitStepLimit, "stopped after " + std::to_string(Opt.maxSteps) + " statements (--max-steps)");
}

// Periodic work; returns the number of statements until the next call.
int Periodic() {
  ServiceEvents();
  if (Opt.maxSteps == 0) return kEventInterval;
  if (stepsLeft <= 0) StepLimitReached();
  // With --max-steps=5000 the intervals are 4096 and 904 statements; the next call finds stepsLeft
  // at 0 and stops the run before statement 5001.
  int n = stepsLeft < kEventInterval ? int(stepsLeft) : kEventInterval;
  stepsLeft -= n;
  return n;
}

}  // namespace

void EndOfProgram() {
  ConsoleSetColour(12);
  ConsoleWriteText(Utf8ToCp866("Все!!!"));
  ConsoleLineEnd();
  if (!Opt.noWait) ConsoleReadLine();
  EndProcess(0);
}

void DoPrint() {
  CodePos p = Ret[Level] + 1;
  while (CodeByte(p) != ']') {
    // Only the closing end marks stop a print that has no ']' after it.
    if (p >= CodeLen - 1) {
      p = CodeLen - 2;
      break;
    }
    ConsoleWrite(CodeByte(p));
    ++p;
  }
  ConsoleLineEnd();
  // Ret is left on the ']', so RunProgram skips whatever else the line holds.
  Ret[Level] = p;
}

void RunProgram() {
  Sp = Pp = Level = 1;
  SetCodeByte(++CodeLen, kEndMark);
  Ret[1] = 1;
  static const uint8_t kStart[9] = {kLineFeed, 'P', 'R', 'O', 'G', 'R', 'A', 'M', kLineFeed};
  for (CodePos i = 1; i <= CodeLen - 9; ++i) {
    bool match = true;
    for (int k = 0; k < 9 && match; ++k) {
      uint8_t b = CodeByte(i + k);
      if (b >= 'a' && b <= 'z') b -= 32;
      match = b == kStart[k];
    }
    // The last match wins. i + 8 is the line feed that closes it, so the line after PROGRAM runs
    // first.
    if (match) Ret[1] = i + 8;
  }

  stepsLeft = Opt.maxSteps;
  int countdown = Periodic();
  for (;;) {
    CodePos p = Ret[Level];
    while (CodeByte(p) != kLineFeed) {
      if (p >= CodeLen) EndOfProgram();
      ++p;
    }
    ++p;
    Ret[Level] = p;
    CurrentStatement = p;
    uint8_t first = CodeByte(p);
    if (first == kEndMark) EndOfProgram();
    // The statement that brings on Periodic belongs to the new interval, hence the minus 1.
    if (countdown-- == 0) countdown = Periodic() - 1;
    switch (first) {
      case '$': DoStore(); break;
      case 'P': case 'p': DoPush(); break;
      case 'M': case 'm': DoMove(); break;
      case '[': DoPrint(); break;
      case '#': DoJump(false); break;
      case '*':
        if (CodeByte(p + 1) == '*') DoReturn();
        else DoJump(true);
        break;
      case '?': DoSave(); break;
      case '~': DoService(); break;
      default: break;
    }
  }
}
