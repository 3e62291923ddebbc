#pragma once
[[noreturn]] void RunProgram();
void DoPrint();
// The wait for Enter after a failed load and at the end (none with --no-wait or when the
// input has ended).
void WaitForEnter();
// The end of the program: "Все!!!", the wait for Enter, exit code 0.
[[noreturn]] void EndOfProgram();
// --trace: opens the trace file (or takes stderr) once; the driver does it before the load,
// so that a name that cannot be written stops the run at once (exit 64).
void OpenTrace();
