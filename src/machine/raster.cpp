// The BGI layer's drawing algorithms, on its framebuffer.
#include "machine/raster.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

inline void Plot(uint8_t* frame, int x, int y, uint8_t c) {
  if (unsigned(x) < unsigned(kGfxWidth) && unsigned(y) < unsigned(kGfxHeight)) frame[y * kGfxWidth + x] = c;
}

// The pixels the running fill has painted; clear again when it returns.
uint8_t Painted[kGfxWidth * kGfxHeight];

}  // namespace

// Inclusive corners; clipped to the screen.
void RasterFillRect(uint8_t* frame, int x0, int y0, int x1, int y1, uint8_t c) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 >= kGfxWidth) x1 = kGfxWidth - 1;
  if (y1 >= kGfxHeight) y1 = kGfxHeight - 1;
  if (x0 > x1) return;
  for (int y = y0; y <= y1; ++y) std::memset(frame + y * kGfxWidth + x0, c, size_t(x1 - x0 + 1));
}

void RasterLine(uint8_t* frame, int x1, int y1, int x2, int y2, uint8_t c) {
  // Always drawn the same way round, so a line and its reverse cover the same pixels.
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(frame, x1, y1, c);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void RasterCircle(uint8_t* frame, int cx, int cy, int r, uint8_t c) {
  int x = r, y = 0, d = 1 - r;
  while (x >= y) {
    Plot(frame, cx + x, cy + y, c), Plot(frame, cx - x, cy + y, c), Plot(frame, cx + x, cy - y, c),
        Plot(frame, cx - x, cy - y, c);
    Plot(frame, cx + y, cy + x, c), Plot(frame, cx - y, cy + x, c), Plot(frame, cx + y, cy - x, c),
        Plot(frame, cx - y, cy - x, c);
    ++y;
    if (d < 0) {
      d += 2 * y + 1;
    } else {
      --x;
      d += 2 * (y - x) + 1;
    }
  }
}

// Midpoint ellipse with the decision terms scaled by 4 to stay integral; 128 bits because
// the squared radii of a 16-bit radius multiply past 64.
void RasterEllipse(uint8_t* frame, int cx, int cy, int64_t rx, int64_t ry, uint8_t c) {
  auto plot4 = [&](int64_t x, int64_t y) {
    Plot(frame, int(cx + x), int(cy + y), c), Plot(frame, int(cx - x), int(cy + y), c);
    Plot(frame, int(cx + x), int(cy - y), c), Plot(frame, int(cx - x), int(cy - y), c);
  };
  using Big = __int128;
  Big rx2 = Big(rx) * rx, ry2 = Big(ry) * ry;
  int64_t x = 0, y = ry;
  Big dx = 0, dy = 2 * rx2 * y;
  Big d = 4 * ry2 - 4 * rx2 * ry + rx2;
  while (dx < dy) {
    plot4(x, y);
    ++x;
    dx += 2 * ry2;
    if (d < 0) {
      d += 4 * (dx + ry2);
    } else {
      --y;
      dy -= 2 * rx2;
      d += 4 * (dx - dy + ry2);
    }
  }
  d = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
  while (y >= 0) {
    plot4(x, y);
    --y;
    dy -= 2 * rx2;
    if (d > 0) {
      d += 4 * (rx2 - dy);
    } else {
      ++x;
      dx += 2 * ry2;
      d += 4 * (dx - dy + rx2);
    }
  }
}

// Everything 4-connected to the seed that is not the border colour. Painted pixels are also
// marked, since a pixel of the fill colour may be one that was there before; so a fill
// colour equal to the border, or one already inside, cannot stop or mislead the scan. The
// marks are taken back span by span, so a fill costs what it paints, not the screen.
// A scanline seed fill: a segment on the stack is a stretch of a row beside a painted span,
// with the direction it was reached in; a span found in it looks on at the whole next row,
// but back only where it reaches past the stretch (the rest there is painted already).
// Aligned so that where the code before it ends cannot move the scan along a row (a loop of
// seven instructions, most of a full-screen fill) across a 64-byte line of code, which
// costs that fill half its time again.
[[gnu::aligned(64)]] void RasterFloodFill(uint8_t* frame, int x, int y, uint8_t edge, uint8_t fill) {
  if (unsigned(x) >= unsigned(kGfxWidth) || unsigned(y) >= unsigned(kGfxHeight) || frame[y * kGfxWidth + x] == edge)
    return;
  struct Span {
    int16_t y, left, right;
  };
  struct Segment {
    int16_t y, left, right, dy;
  };
  static std::vector<Segment> segments;
  static std::vector<Span> spans;  // what was painted
  auto push = [](int row, int left, int right, int dy) {
    if (unsigned(row) < unsigned(kGfxHeight))
      segments.push_back({int16_t(row), int16_t(left), int16_t(right), int16_t(dy)});
  };
  auto takes = [&](int at) { return frame[at] != edge && (frame[at] != fill || !Painted[at]); };
  // Paints the span of row `row` through the pixel at column `at`; returns its ends.
  auto paint = [&](int row, int at) {
    int base = row * kGfxWidth, left = at, right = at;
    while (left > 0 && takes(base + left - 1)) --left;
    while (right < kGfxWidth - 1 && takes(base + right + 1)) ++right;
    std::memset(frame + base + left, fill, size_t(right - left + 1));
    std::memset(Painted + base + left, 1, size_t(right - left + 1));
    spans.push_back({int16_t(row), int16_t(left), int16_t(right)});
    return std::pair(left, right);
  };
  auto [left, right] = paint(y, x);
  push(y + 1, left, right, 1);
  push(y - 1, left, right, -1);
  while (!segments.empty()) {
    Segment s = segments.back();
    segments.pop_back();
    for (int px = s.left; px <= s.right; ++px) {
      if (!takes(s.y * kGfxWidth + px)) continue;
      auto [l, r] = paint(s.y, px);
      push(s.y + s.dy, l, r, s.dy);
      if (l < s.left) push(s.y - s.dy, l, s.left - 1, -s.dy);
      if (r > s.right) push(s.y - s.dy, s.right + 1, r, -s.dy);
      px = r + 1;  // r + 1 does not take
    }
  }
  for (const Span& s : spans) std::memset(Painted + s.y * kGfxWidth + s.left, 0, size_t(s.right - s.left + 1));
  spans.clear();
}
