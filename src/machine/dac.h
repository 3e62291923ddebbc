// The VGA's DAC: the 256-entry palette every screen is drawn through, and its ports 3C7h-3C9h.
#pragma once
#include <cstdint>

// Palette entries as 6-bit levels (0..63), red, green, blue. The DAC ports read and write the
// same table; call PaletteChanged after writing it.
extern uint8_t Palette[256][3];
void PaletteChanged();
// The standard VGA default 256-colour palette, as set at opening.
void ResetPalette();
// The 64-colour table of the text mode, entries 64-255 black: the DAC at the start of the
// process and after the graphics mode closes.
void SetTextPalette();
// A DAC level (0..63, higher bits ignored) as 8 bits.
inline uint8_t DacLevelTo8(uint8_t level) { return uint8_t((level & 63) << 2 | (level & 63) >> 4); }

// The ports: 3C7h written sets the entry read next, read tells whether reading or writing
// was set last; 3C8h the entry written next; 3C9h a level of the entry, red, green, blue in
// turn, each read or write moving on (an entry written changes once its three are in).
void DacSetReadIndex(uint8_t value);
uint8_t DacReadState();
void DacSetWriteIndex(uint8_t value);
uint8_t DacReadWriteIndex();
uint8_t DacReadLevel();
void DacWriteLevel(uint8_t value);

// As at the start of the process: the text palette, both indices at entry 0.
void ResetDac();
// The text mode's palette, as the process starts with it.
void InstallDac();
