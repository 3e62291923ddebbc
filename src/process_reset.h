// One reset for the whole process, for the tests and the fuzzer, which run many programs
// in one process: every module with state back to where it stands when the process starts.
#pragma once

// Each module's reset, in the order process_reset.cpp gives with its reasons. Settings go
// back to their defaults, so a caller hands its own afterwards (SetRunSettings ...). What a
// caller wires in stays: ExitTrap, the fake clocks (SetClockSource, SetMachineClock) and
// the hooks the modules register once (AtProcessEnd, AtServiceEvents). A module that gets
// state gets a reset here.
void ResetProcessState();
