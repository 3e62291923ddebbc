// The text mode's 8x16 bitmap font: one glyph for every code page 866 byte, converted at
// build time from the console fonts (scripts/psf2cpp.py).
#pragma once
#include <cstdint>

// Rows top to bottom; bit 7 is the leftmost pixel.
extern const uint8_t Font8x16[256][16];
