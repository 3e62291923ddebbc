/*
 * Keeps the flat byte array in step with the screens: text memory is synced before single-byte
 * access, and writes into either video range are reported afterwards.
 */
#include "machine/real_memory.h"

#include <cstring>

#include "machine/console.h"
#include "machine/graphics_screen.h"

uint8_t RealMemory[kRealMemSize];

void ResetRealMemory() {
  ConsoleScreenToVideoMemory();  // the screen blank with the rest
  std::memset(RealMemory, 0, sizeof RealMemory);
}

uint8_t ReadRealByte(uint16_t segment, uint16_t offset) {
  uint32_t at = Linear(segment, offset);
  // Unsigned subtraction wraps below the start, so one comparison tests both ends: 0xB7FFF gives
  // 0xFFFFFFFF, outside.
  if (at - kVideoText < kVideoTextBytes) ConsoleScreenToVideoMemory();
  return RealMemory[at];
}

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t at = Linear(segment, offset);
  bool video = at - kVideoText < kVideoTextBytes;
  if (video) ConsoleScreenToVideoMemory();
  RealMemory[at] = value;
  if (video)
    ConsoleTouched();
  else if (at - kVideoGraphics < kVideoGraphicsBytes)
    VideoMemoryChanged();
}

void RealMemoryWritten(uint32_t at, uint32_t count) {
  if (count == 0) return;
  // Any overlap counts: 2 bytes at 0xB7FFF end at 0xB8001, past the start.
  if (at < kVideoText + kVideoTextBytes && at + count > kVideoText) ConsoleTouched();
  if (at < kVideoGraphics + kVideoGraphicsBytes && at + count > kVideoGraphics) VideoMemoryChanged();
}
