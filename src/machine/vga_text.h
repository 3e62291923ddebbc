// The text screen as a VGA in mode 03h draws it: the 80x25 screen model in 9x16 character
// cells, 720x400 pixels, coloured through the attribute controller's palette registers and
// the DAC, with blinking text and cursor. Hosts that show or save the screen share it.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/limits.h"

inline constexpr int kVgaCellWidth = 9;
inline constexpr int kVgaCellHeight = 16;
inline constexpr int kVgaTextWidth = kScreenCols * kVgaCellWidth;    // 720
inline constexpr int kVgaTextHeight = kScreenRows * kVgaCellHeight;  // 400
inline constexpr int kVgaFrameHz = 70;

// Which blinking things show. A VGA turns the cursor on and off every 8 frames (a period
// of 16) and blinking text every 16 (a period of 32); both show in the first half.
struct VgaBlink {
  bool text = true;
  bool cursor = true;
};
VgaBlink VgaBlinkAt(uint64_t frame);

// The 16 text colours as the attribute controller's palette registers and the DAC make them
// now, as 8-bit RGB.
void VgaTextColours(uint8_t rgb[16][3]);

// The screen model, cursor and colours as they stand: kVgaTextWidth * kVgaTextHeight RGB
// triples of 8 bits, rows top to bottom.
void RenderVgaText(uint8_t* rgb, VgaBlink blink);

// What a display of the text screen last drew: it draws again only when the cells or the
// cursor changed (Touch), the DAC or a blink phase did, and at most at the VGA's frame rate.
class VgaTextView {
 public:
  // Blink phases count frames from startNs; the next look draws.
  void Start(int64_t startNs);
  void Touch() { touched_ = true; }
  // Draws the screen into Rgb() when something changed and a frame's time has gone by since
  // the last drawing (or at once with `now`); true when it drew.
  bool Draw(int64_t nowNs, bool now = false);
  const uint8_t* Rgb() const { return rgb_.data(); }

 private:
  bool touched_ = true;
  int64_t startNs_ = 0;
  int64_t shownNs_ = 0;
  bool shown_ = false;
  VgaBlink blink_;
  uint8_t palette_[256][3] = {};
  std::vector<uint8_t> rgb_;
};
