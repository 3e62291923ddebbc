// The process's modules in one written order (process_reset.cpp): installed once by each
// entry (the driver, the web page, the tests, the fuzzers), and reset together by the tests
// and the fuzzer, which run many programs in one process.
#pragma once

// What the modules do at the start and register to do later (at the end, at the periodic
// looks, before a wait), in the list's order; the end work runs in it. An entry calls it
// before anything else and registers its own end work (AtProcessEnd) after it, which then
// runs after the modules'. No module does any of this from a static initialiser. A second
// call does nothing.
void InstallModules();

// Every module with state back to where it stands when the process has started (installed),
// in the list's order. Settings go back to their defaults, so a caller hands its own
// afterwards (SetRunSettings ...). What a caller wires in stays: its protected calls, the fake clocks
// (SetClockSource, SetMachineClock) and the work the modules registered at install. A module
// that gets state gets a row in the list.
void ResetProcessState();
