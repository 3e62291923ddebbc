// The DAC: the 256-entry palette and its ports 3C7h-3C9h, which read and write an entry
// a level at a time.
#include "machine/dac.h"

#include <cstring>

#include "machine/graphics_screen.h"

uint8_t Palette[256][3];

namespace {

uint8_t dacReadIndex = 0, dacWriteIndex = 0;
int dacReadPart = 0, dacWritePart = 0;
uint8_t dacPending[3];
bool dacReading = false;  // which index was set last (3C7h tells)

// The 64 colours of the EGA: bits 0-2 blue, green, red at 2/3, bits 3-5 the same at 1/3.
void FillTextPalette() {
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 3; ++k) {
      int bit = 2 - k;
      Palette[i][k] = uint8_t((i >> bit & 1) * 42 + (i >> (bit + 3) & 1) * 21);
    }
  std::memset(Palette[64], 0, (256 - 64) * 3);
}

}  // namespace

void InstallDac() { FillTextPalette(); }

void PaletteChanged() { GraphicsScreenChanged(); }

void SetTextPalette() {
  FillTextPalette();
  PaletteChanged();
}

void ResetPalette() {
  // 0-15: the 16 text colours; 6 is brown rather than dark yellow.
  for (int i = 0; i < 16; ++i) {
    int bright = (i & 8) ? 21 : 0;
    Palette[i][0] = uint8_t(((i & 4) ? 42 : 0) + bright);
    Palette[i][1] = uint8_t(((i & 2) ? 42 : 0) + bright);
    Palette[i][2] = uint8_t(((i & 1) ? 42 : 0) + bright);
  }
  Palette[6][1] = 21;
  // 16-31: a grey ramp.
  static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) Palette[16 + i][0] = Palette[16 + i][1] = Palette[16 + i][2] = kGreys[i];
  // 32-247: nine ramps of 24 hues (blue, magenta, red, yellow, green, cyan and back), for
  // three brightnesses at three saturations; each row holds the five levels a ramp uses.
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  for (int ramp = 0; ramp < 9; ++ramp) {
    const uint8_t* v = kLevels[ramp];
    for (int hue = 0; hue < 24; ++hue) {
      int k = hue % 4;
      uint8_t lo = v[0], hi = v[4], up = v[k], down = v[4 - k];
      uint8_t rgb[6][3] = {{up, lo, hi}, {hi, lo, down}, {hi, up, lo}, {down, hi, lo}, {lo, hi, up}, {lo, down, hi}};
      std::memcpy(Palette[32 + ramp * 24 + hue], rgb[hue / 4], 3);
    }
  }
  // 248-255: black.
  std::memset(Palette[248], 0, 8 * 3);
  PaletteChanged();
}

uint8_t DacReadLevel() {
  uint8_t level = Palette[dacReadIndex][dacReadPart] & 0x3F;
  if (++dacReadPart == 3) {
    dacReadPart = 0;
    ++dacReadIndex;
  }
  return level;
}

void DacWriteLevel(uint8_t value) {
  dacPending[dacWritePart] = value & 0x3F;
  if (++dacWritePart < 3) return;
  dacWritePart = 0;  // the entry changes once its three levels are in
  for (int i = 0; i < 3; ++i) Palette[dacWriteIndex][i] = dacPending[i];
  ++dacWriteIndex;
  PaletteChanged();
}

uint8_t DacReadState() { return dacReading ? 0x03 : 0x00; }
uint8_t DacReadWriteIndex() { return dacWriteIndex; }

void DacSetReadIndex(uint8_t value) {
  dacReadIndex = value;
  dacReadPart = 0;
  dacReading = true;
}

void DacSetWriteIndex(uint8_t value) {
  dacWriteIndex = value;
  dacWritePart = 0;
  dacReading = false;
}

void ResetDac() {
  FillTextPalette();
  dacReadIndex = dacWriteIndex = 0;
  dacReadPart = dacWritePart = 0;
  dacReading = false;
}
