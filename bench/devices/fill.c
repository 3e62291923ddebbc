/* The flood fills of fill_pixel.zk ("pixel") and fill_screen.zk ("screen") on a 640x480
 * frame of palette numbers: a 4-connected scanline fill from the seed out to the border
 * colour, over pixels not yet of the fill colour (the benchmarks alternate two colours, so
 * that every fill paints what the graphics layer's fill paints). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { W = 640, H = 480 };
static uint8_t frame[W * H];
static struct { int16_t x, y; } seeds[2 * W * H];

static void fill(int x, int y, uint8_t colour, uint8_t edge) {
#define TAKES(px, py) (frame[(py) * W + (px)] != edge && frame[(py) * W + (px)] != colour)
  if (x < 0 || x >= W || y < 0 || y >= H || !TAKES(x, y)) return;
  int n = 0;
  seeds[n].x = (int16_t)x, seeds[n].y = (int16_t)y, ++n;
  while (n > 0) {
    --n;
    int sx = seeds[n].x, sy = seeds[n].y;
    if (!TAKES(sx, sy)) continue;
    int left = sx, right = sx;
    while (left > 0 && TAKES(left - 1, sy)) --left;
    while (right < W - 1 && TAKES(right + 1, sy)) ++right;
    memset(frame + sy * W + left, colour, (size_t)(right - left + 1));
    for (int ny = sy - 1; ny <= sy + 1; ny += 2) {
      if (ny < 0 || ny >= H) continue;
      int inRun = 0;
      for (int px = left; px <= right; ++px) {
        int o = TAKES(px, ny);
        if (o && !inRun) seeds[n].x = (int16_t)px, seeds[n].y = (int16_t)ny, ++n;
        inRun = o;
      }
    }
  }
#undef TAKES
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "screen") == 0) {
    for (int i = 0; i < 100; ++i) fill(320, 240, (uint8_t)(i % 2 + 1), 15);
    printf("%d\n", frame[0]);
  } else {
    frame[100 * W + 99] = frame[100 * W + 101] = frame[99 * W + 100] = frame[101 * W + 100] = 15;
    for (int i = 0; i < 100000; ++i) fill(100, 100, (uint8_t)(i % 2 + 1), 15);
    printf("%d\n", frame[100 * W + 100]);
  }
  return 0;
}
