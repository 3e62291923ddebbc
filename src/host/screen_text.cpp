#include "host/screen_text.h"

#include <algorithm>

#include "machine/console.h"
#include "machine/cp866.h"

namespace {

// Code page 866 text has no glyphs for the control bytes: they would act.
bool Blank(uint8_t ch, bool utf8) { return ch == ' ' || ch == 0 || (!utf8 && (ch < 32 || ch == 127)); }

bool ShowsSomething(int row, int col, bool utf8, bool colour) {
  return !Blank(ScreenChar(row, col), utf8) || (colour && (ScreenAttr(row, col) & 0x70));
}

}  // namespace

void AppendColourEscape(std::string& out, uint8_t attr, bool blackBackground) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  out += std::to_string((fg < 8 ? 30 : 90) + kAnsiColour[fg & 7]);
  if (bg || blackBackground) {
    out += ';';
    out += std::to_string(40 + kAnsiColour[bg]);
  }
  out += 'm';
}

std::string ScreenText(bool utf8, int width, bool colour) {
  width = std::clamp(width, 0, kScreenCols);
  std::string out, blankRows;
  for (int r = 0; r < kScreenRows; ++r) {
    int end = width;
    while (end > 0 && !ShowsSomething(r, end - 1, utf8, colour)) --end;
    if (end == 0) {
      blankRows += '\n';  // kept only when a row with something on it follows
      continue;
    }
    out += blankRows;
    blankRows.clear();
    int shownAttr = -1;
    for (int c = 0; c < end; ++c) {
      uint8_t ch = ScreenChar(r, c), attr = ScreenAttr(r, c);
      if (colour && attr != shownAttr) {
        AppendColourEscape(out, attr, true);  // on black where the view showed black
        shownAttr = attr;
      }
      if (utf8)
        AppendUtf8(out, Cp866Glyph(ch));
      else
        out += Blank(ch, false) ? ' ' : char(ch);
    }
    if (colour) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}
