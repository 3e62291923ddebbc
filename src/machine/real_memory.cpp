#include "machine/real_memory.h"

#include <cstring>

#include "machine/console.h"
#include "machine/graphics.h"

uint8_t RealMemory[kRealMemSize];

void ResetRealMemory() { std::memset(RealMemory, 0, sizeof RealMemory); }

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t at = Linear(segment, offset);
  RealMemory[at] = value;
  if (at - kVideoText < kVideoTextBytes) ConsoleTouched();
  else if (at - kVideoGraphics < kVideoGraphicsBytes) VideoMemoryChanged();
}

void RealMemoryWritten(uint32_t at, uint32_t count) {
  if (count == 0) return;
  if (at < kVideoText + kVideoTextBytes && at + count > kVideoText) ConsoleTouched();
  if (at < kVideoGraphics + kVideoGraphicsBytes && at + count > kVideoGraphics) VideoMemoryChanged();
}
