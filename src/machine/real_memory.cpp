#include "machine/real_memory.h"

#include "machine/console.h"

uint8_t RealMemory[kRealMemSize];

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t at = Linear(segment, offset);
  RealMemory[at] = value;
  if (at - kVideoText < kVideoTextBytes) ConsoleTouched();
}
