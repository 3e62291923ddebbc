// The data cells as the language sees them: memory, and the key and number ports.
#pragma once
#include <cstdint>
#include <string>

#include "machine/limits.h"

// Data memory lives in the emulated real-mode address space (platform/real_memory.h):
// cell a is the two bytes at offsets 2a (low) and 2a+1 (high) of the block that Mem points to.
extern uint8_t* const Mem;

// Cells 3..10000 are memory; 1 is the key/character port, 2 the number port.
inline bool IsMemoryCell(int32_t a) { return a >= kFirstMemCell && a <= kMemCells; }
Value ReadCell(int32_t address);
// While refused (the debugger's print), a read of cell 1 or 2 is a run-time error
// (AccessDenied) instead of a read: neither the keyboard nor the line input is touched.
void RefusePortReads(bool refuse);
void WriteCell(int32_t address, Value value);

// The number port's conversion: optional sign, decimal digits or '$' and hex digits,
// within the signed 32-bit range. False when the token cannot be converted.
bool ConvertNumber(const std::string& token, int32_t& out);

// Port reads allowed again. The cells themselves are real memory: ResetRealMemory clears them.
void ResetDataCells();
