#pragma once
[[noreturn]] void RunProgram();
void DoPrint();
// The end of the program: "Все!!!", the wait for Enter, exit code 0.
[[noreturn]] void EndOfProgram();
