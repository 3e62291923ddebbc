#include "machine/real_memory.h"

#include <cstring>

#include "machine/console.h"

uint8_t RealMemory[kRealMemSize];

void ResetRealMemory() { std::memset(RealMemory, 0, sizeof RealMemory); }

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t at = Linear(segment, offset);
  RealMemory[at] = value;
  if (at - kVideoText < kVideoTextBytes) ConsoleTouched();
}
