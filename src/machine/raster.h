// Drawing on the BGI mode's indexed framebuffer (kGfxWidth x kGfxHeight, graphics_screen.h),
// clipped to it: the layer's lines, circles, ellipses, boxes and fills.
#pragma once
#include <cstdint>

#include "machine/graphics_screen.h"

// Inclusive corners.
void RasterFillRect(uint8_t* frame, int x0, int y0, int x1, int y1, uint8_t c);
// Always drawn the same way round, so a line and its reverse cover the same pixels.
void RasterLine(uint8_t* frame, int x1, int y1, int x2, int y2, uint8_t c);
void RasterCircle(uint8_t* frame, int cx, int cy, int r, uint8_t c);
void RasterEllipse(uint8_t* frame, int cx, int cy, int64_t rx, int64_t ry, uint8_t c);
// Everything 4-connected to (x, y) that is not the `edge` colour, painted `fill`.
void RasterFloodFill(uint8_t* frame, int x, int y, uint8_t edge, uint8_t fill);
