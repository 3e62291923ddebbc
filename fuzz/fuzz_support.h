// What both fuzz targets share: a sandbox directory, keyboard input from bytes, fake
// clocks, and the reset of every piece of global state between two inputs.
#pragma once
#include <string>
#include <string_view>

// Every way out of the process comes back as a thrown ExitCalled (the unit tests' trap).
#include "exit_trap.h"

// Once per process, from LLVMFuzzerInitialize: SDL's dummy drivers, a fresh directory
// under $TMPDIR or /tmp that the process works in (removed at exit), the fake clocks, the exit trap, and
// the settings every input runs with. libFuzzer reads its arguments after this call, so
// relative paths among them (corpus directories, inputs, artifact places) are made
// absolute first, and crash artifacts go to the directory the fuzzer was started in.
void FuzzSetUp(int* argc, char*** argv);

// Everything global back to its start state (ResetProcessState, then the settings every
// input runs with and the fake clocks' start), and five seconds for the next run (after
// which it ends as at the step limit). The console reads `keys`: each byte is one key,
// except that byte 0 makes the byte after it the scan code of a key without a character.
// After the last key a key reads 26 and a line reads empty.
void FuzzResetState(std::string_view keys);

// Removes every file in the working directory.
void FuzzClearDirectory();
// Writes a file in the working directory.
void FuzzWriteFile(const char* name, std::string_view bytes);
