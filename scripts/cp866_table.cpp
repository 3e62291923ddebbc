// Build-time helper: writes the Unicode glyph of every code page 866 byte, one hexadecimal
// code point a line, so the font converter maps bytes exactly as the console does.
#include <cstdio>

#include "machine/cp866.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 64;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (int b = 0; b < 256; ++b) std::fprintf(out, "%04X\n", unsigned(Cp866Glyph(uint8_t(b))));
  return std::fclose(out) == 0 ? 0 : 1;
}
