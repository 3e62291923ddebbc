// The emulated 1 MiB real-mode address space. Segment:offset names linear byte
// (segment * 16 + offset) mod 1 MiB; nothing outside this array is ever reachable.
#pragma once
#include <cstdint>

#include "machine/limits.h"

inline constexpr uint32_t kRealMemSize = 0x100000;
inline constexpr uint16_t kDataSegment = 0x2000;  // what the operator S yields
inline constexpr uint32_t kVideoText = 0xB8000;   // the text screen's character/attribute pairs
inline constexpr uint32_t kVideoTextBytes = kScreenCols * kScreenRows * 2;
inline constexpr uint32_t kVideoGraphics = 0xA0000;  // mode 13h's pixels, a byte each
inline constexpr uint32_t kVideoGraphicsBytes = 320 * 200;
inline constexpr uint32_t kBiosData = 0x400;  // BIOS data area, 0040:0000

// Read or written here directly, text video memory is the screen only after
// ConsoleScreenToVideoMemory.
extern uint8_t RealMemory[kRealMemSize];
// Every byte 0, as at the start of the process (the BIOS fills its data area on its first
// refresh).
void ResetRealMemory();

inline uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (uint32_t(segment) * 16 + offset) & (kRealMemSize - 1);
}
// Text video memory is the console's screen (ConsoleScreenToVideoMemory): these read and
// write what it shows, and the renderers hear of a write there. Writes into mode 13h's
// video memory change the graphics screen.
uint8_t ReadRealByte(uint16_t segment, uint16_t offset);
void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value);
// count bytes from linear address at were written directly into RealMemory: tells the
// screens whose video memory they touch.
void RealMemoryWritten(uint32_t at, uint32_t count);
