// Mode 03h as the VGA draws it: each cell is 9 pixels wide, the ninth column the background
// except for the line-drawing bytes, which repeat their eighth so box lines join; each text
// colour goes through the attribute controller's palette register to a DAC entry.
#include "machine/vga_text.h"

#include <algorithm>
#include <cstring>

#include "machine/attribute_controller.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/font8x16.h"

namespace {

constexpr int kModeControl = 0x10, kColourSelect = 0x14;
constexpr uint8_t kBlinkEnabled = 0x08, kLineGraphics = 0x04, kPaletteBits54 = 0x80;

// The DAC entry of text colour c: its palette register gives bits 0-5 (bits 0-3 when the
// mode control takes bits 4-5 from the colour select register too), the colour select bits 6-7.
uint8_t DacEntry(int c, uint8_t modeControl, uint8_t colourSelect) {
  uint8_t reg = AttributeRegister(c);
  uint8_t high = uint8_t((colourSelect & 0x0C) << 4);
  if (modeControl & kPaletteBits54) return uint8_t(high | (colourSelect & 0x03) << 4 | (reg & 0x0F));
  return uint8_t(high | (reg & 0x3F));
}

// The scan lines the cursor covers in a 16-line cell. The BIOS speaks of an 8-line cell and
// scales a shape within it as a VGA BIOS does; start past end, or bit 5, hides the cursor.
bool CursorLines(uint16_t shape, int& start, int& end) {
  start = shape >> 8 & 0x1F;
  end = shape & 0x1F;
  if (shape & 0x2000) return false;
  if (start < 8 && end < 8) {
    start = end == start + 1 ? (end + 1) * 2 - 2 : (start + 1) * 2 - 1;
    end = (end + 1) * 2 - 1;
  }
  end = std::min(end, kVgaCellHeight - 1);
  return start <= end;
}

}  // namespace

VgaBlink VgaBlinkAt(uint64_t frame) { return {.text = (frame & 16) == 0, .cursor = (frame & 8) == 0}; }

void VgaTextColours(uint8_t rgb[16][3]) {
  uint8_t modeControl = AttributeRegister(kModeControl), colourSelect = AttributeRegister(kColourSelect);
  for (int c = 0; c < 16; ++c) {
    const uint8_t* entry = Palette[DacEntry(c, modeControl, colourSelect)];
    for (int k = 0; k < 3; ++k) rgb[c][k] = DacLevelTo8(entry[k]);
  }
}

void RenderVgaText(uint8_t* rgb, VgaBlink blink) {
  uint8_t modeControl = AttributeRegister(kModeControl);
  uint8_t colours[16][3];
  VgaTextColours(colours);
  bool blinking = modeControl & kBlinkEnabled;
  int cursorStart = 0, cursorEnd = -1;
  bool cursor = blink.cursor && CursorLines(Screen.cursorShape, cursorStart, cursorEnd);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      uint8_t ch = ScreenChar(row, col), attr = ScreenAttr(row, col);
      int fg = attr & 0x0F, bg = attr >> 4;
      if (blinking) {
        bg &= 0x07;
        if ((attr & 0x80) && !blink.text) fg = bg;
      }
      bool ninth = (modeControl & kLineGraphics) && ch >= 0xC0 && ch <= 0xDF;
      bool cursorHere = cursor && row == Screen.row && col == Screen.col;
      for (int line = 0; line < kVgaCellHeight; ++line) {
        unsigned bits = Font8x16[ch][line];
        bits = bits << 1 | (ninth ? bits & 1 : 0);  // nine pixels, the leftmost in bit 8
        if (cursorHere && line >= cursorStart && line <= cursorEnd) bits = 0x1FF;
        uint8_t* out = rgb + 3 * (size_t(row * kVgaCellHeight + line) * kVgaTextWidth + col * kVgaCellWidth);
        for (int x = 0; x < kVgaCellWidth; ++x, out += 3) std::memcpy(out, colours[(bits >> (8 - x)) & 1 ? fg : bg], 3);
      }
    }
  }
}

void VgaTextView::Start(int64_t startNs) {
  *this = VgaTextView{};
  startNs_ = startNs;
}

bool VgaTextView::Draw(int64_t nowNs, bool now) {
  constexpr int64_t kFrameNs = 1000000000 / kVgaFrameHz;
  VgaBlink blink = VgaBlinkAt(uint64_t((nowNs - startNs_) * kVgaFrameHz / 1000000000));
  bool dac = std::memcmp(palette_, Palette, sizeof palette_) != 0;
  if (shown_ && !touched_ && !dac && blink.text == blink_.text && blink.cursor == blink_.cursor) return false;
  if (shown_ && !now && nowNs - shownNs_ < kFrameNs) return false;  // the next look draws it
  blink_ = blink;
  touched_ = false;
  shown_ = true;
  shownNs_ = nowNs;
  std::memcpy(palette_, Palette, sizeof palette_);
  rgb_.resize(size_t(kVgaTextWidth) * kVgaTextHeight * 3);
  RenderVgaText(rgb_.data(), blink);
  return true;
}
