// The service statement ~(number)(arguments) and the timed wait.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "machine/limits.h"

// 1 while the program has the graphics screen open (service 4), 0 otherwise; the drawing
// services do nothing without it.
extern int GraphOn;

void DoService();
// Carries out service `number` with a1..a5 taken from Stack[1..5] (what DoService does once
// both expressions are evaluated). Unknown numbers do nothing.
void CarryOutService(Value number);
void WaitHundredths(int16_t n);
std::string CellText(int32_t address);

// Byte files (services 10 to 13). Slots outside 1..kFileSlots end the run with FileNotOpen.
void FileOpenOrPosition(Value nameOrPosition, Value slot, Value mode);
void FileWriteByte(Value slot, Value value);
void FileReadByte(Value slot, Value byteCell, Value flagCell);
void FileClose(Value slot);
// What the files write out when: at the end, before a wait, every 50 ms of machine time.
void InstallByteFiles();
// Every slot unbound, the files still open closed, as at the start of the process.
void ResetByteFiles();
