// The pieces of the emulated BIOS and DOS, and register halves.
#pragma once
#include <sys/types.h>

#include <cstdint>

#include "machine/interrupts.h"

inline uint8_t High(uint16_t reg) { return uint8_t(reg >> 8); }
inline uint8_t Low(uint16_t reg) { return uint8_t(reg); }
inline void SetHigh(uint16_t& reg, uint8_t v) { reg = uint16_t((reg & 0x00FF) | (v << 8)); }
inline void SetLow(uint16_t& reg, uint8_t v) { reg = uint16_t((reg & 0xFF00) | v); }
inline uint16_t Pair(uint8_t high, uint8_t low) { return uint16_t((high << 8) | low); }

// BIOS data area offsets in segment 0040h.
inline constexpr uint16_t kBiosSegment = 0x40;
inline constexpr uint16_t kBdaShiftFlags = 0x17;
inline constexpr uint16_t kBdaVideoMode = 0x49;
inline constexpr uint16_t kBdaColumns = 0x4A;
inline constexpr uint16_t kBdaPageSize = 0x4C;
inline constexpr uint16_t kBdaCursor = 0x50;
inline constexpr uint16_t kBdaCrtcPort = 0x63;
inline constexpr uint16_t kBdaTicks = 0x6C;
inline constexpr uint16_t kBdaRowsLess1 = 0x84;
inline constexpr uint16_t kBdaCharHeight = 0x85;

// Timer ticks since midnight at the PC's 1193182 / 65536 Hz (about 18.2 a second).
uint32_t TicksSinceMidnight();

void VideoBios(Registers& r);     // INT 10h
void KeyboardBios(Registers& r);  // INT 16h
void ClockBios(Registers& r);     // INT 1Ah
void DosFunction(Registers& r);   // INT 21h
// Tests and the fuzzer: DOS as at start-up (no scan code owed by function 01h).
void ResetDosServices();
void MouseDriver(Registers& r);  // INT 33h

// A file with no write permission bit is read-only for every user, root included, as a file
// with the read-only attribute is on DOS: opening it for reading and writing is refused.
inline bool ReadOnlyMode(mode_t mode) { return !(mode & 0222); }
