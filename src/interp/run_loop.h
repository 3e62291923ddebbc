#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/limits.h"

struct RunSettings {
  bool noWait = false;    // no wait for Enter after a failed load and at the end
  int64_t maxSteps = 0;   // statements a run may take, then exit code kExitStepLimit; 0: no limit
  std::string traceFile;  // every executed statement to this file ("-": stderr); empty: none
  int64_t speed = 0;      // statements a second at most (the run sleeps to keep to it); 0: no limit
};
// Handed by the entry before anything waits or runs.
void SetRunSettings(RunSettings settings);
// The statement trace flushed at the process's end.
void InstallRunLoop();
// As at the start of the process: the statement trace closed, the settings the defaults.
void ResetRunLoop();

// The debugger's look before a statement, at the start p of the line about to run (the
// end mark: once more at the end, where no statement follows). It returns nullptr to be
// called again before the next statement, or a table by code position of the lines to be
// called before (the others run on as usual, with a look every few thousand statements).
// nullptr: no hook.
void SetStatementHook(const uint8_t* (*hook)(CodePos p));

[[noreturn]] void RunProgram();
void DoPrint();
// The wait for Enter after a failed load and at the end (none with --no-wait or when the
// input has ended).
void WaitForEnter();
// The end of the program: "Все!!!", the wait for Enter, exit code 0.
[[noreturn]] void EndOfProgram();
// The statement trace: opens its file (or takes stderr) once, if the settings name one; the
// driver does it before the load, so that a name that cannot be written stops the run at
// once (kExitUsage). The trace's stream; null without a trace.
std::FILE* OpenTrace();
