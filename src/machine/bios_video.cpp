// INT 10h, the video BIOS: the console's 80x25 screen model (one page) in the text modes,
// and mode 13h, the graphics screen of 320x200 pixels in 256 colours.
#include <algorithm>

#include "machine/bios.h"
#include "machine/console.h"
#include "machine/graphics_screen.h"
#include "machine/real_memory.h"

namespace {

// A window's rows move by `lines` (up when positive); rows left free are blanked in attr.
// Zero lines, or more than the window holds, blank the whole window.
void ScrollWindow(Registers& r, bool up) {
  int top = High(r.cx), left = Low(r.cx);
  int bottom = std::min<int>(High(r.dx), kScreenRows - 1), right = std::min<int>(Low(r.dx), kScreenCols - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = Low(r.ax);
  if (lines == 0 || lines > height) lines = height;
  uint8_t attr = High(r.bx);
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    for (int c = left; c <= right; ++c) {
      bool inside = i < height - lines;
      ScreenChar(row, c) = inside ? ScreenChar(from, c) : ' ';
      ScreenAttr(row, c) = inside ? ScreenAttr(from, c) : attr;
    }
  }
  ConsoleTouched();
}

// Functions 09h and 0Ah: the character CX times from the cursor on, which does not move;
// the run stops at the end of the screen.
void WriteRun(const Registers& r, bool withAttr) {
  int at = Screen.row * kScreenCols + Screen.col;
  int end = std::min(at + int(r.cx), kScreenCols * kScreenRows);
  for (; at < end; ++at) {
    ScreenChar(at / kScreenCols, at % kScreenCols) = Low(r.ax);
    if (withAttr) ScreenAttr(at / kScreenCols, at % kScreenCols) = Low(r.bx);
  }
  ConsoleTouched();
}

}  // namespace

void VideoBios(Registers& r) {
  switch (High(r.ax)) {
    case 0x00: {
      // The 80-column text modes and mode 13h; bit 7 keeps the screen's contents. Other
      // modes are not emulated and change nothing. A text mode set brings back the mode's
      // underline cursor, whatever bit 7 says, as the BIOS programs the CRTC anew.
      uint8_t mode = Low(r.ax) & 0x7F;
      bool keep = Low(r.ax) & 0x80;
      if (mode == 0x13) {
        EnterMode13(keep);
      } else if (mode == 0x02 || mode == 0x03) {
        LeaveGraphicsScreens();
        Screen.cursorShape = kCursorShapeUnderline;
        if (keep)
          ConsoleTouched();  // the cursor's new shape shows
        else
          ConsoleClear();
      } else {
        break;
      }
      WriteRealByte(kBiosSegment, kBdaVideoMode, mode);
      WriteRealByte(kBiosSegment, kBdaColumns, uint8_t(mode == 0x13 ? kVgaWidth / 8 : kScreenCols));
      break;
    }
    case 0x01:
      Screen.cursorShape = r.cx & 0x3F1F;
      ConsoleTouched();
      break;
    case 0x02: ConsoleGotoXY(Low(r.dx) + 1, High(r.dx) + 1); break;
    case 0x03:
      r.dx = Pair(uint8_t(Screen.row), uint8_t(Screen.col));
      r.cx = Screen.cursorShape;
      break;
    case 0x06: ScrollWindow(r, true); break;
    case 0x07: ScrollWindow(r, false); break;
    case 0x08: r.ax = Pair(ScreenAttr(Screen.row, Screen.col), ScreenChar(Screen.row, Screen.col)); break;
    case 0x09: WriteRun(r, true); break;
    case 0x0A: WriteRun(r, false); break;
    case 0x0C: BiosPutPixel(int(r.cx), int(r.dx), Low(r.ax)); break;
    case 0x0D: SetLow(r.ax, BiosGetPixel(int(r.cx), int(r.dx))); break;
    case 0x0E: ConsoleWrite(Low(r.ax)); break;
    case 0x0F:
      r.ax = Pair(uint8_t(Mode13Open() ? kVgaWidth / 8 : kScreenCols), ReadRealByte(kBiosSegment, kBdaVideoMode));
      SetHigh(r.bx, 0);  // the one page
      break;
    default: break;
  }
}
