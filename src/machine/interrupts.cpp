// The interrupt vector of the emulated PC, the BIOS data area, and the small BIOS
// services: keyboard (16h), clock (1Ah) and the mouse driver (33h).
#include "machine/interrupts.h"

#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/input.h"
#include "machine/process.h"
#include "machine/real_memory.h"

namespace {

void PutWord(uint16_t offset, uint16_t v) {
  WriteRealByte(kBiosSegment, offset, Low(v));
  WriteRealByte(kBiosSegment, uint16_t(offset + 1), High(v));
}

uint8_t Bcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Where the program last put the mouse pointer (INT 33h 04h); it stays there until the
// real pointer moves.
struct PlacedPointer {
  bool active = false;
  int x = 0, y = 0, fromX = 0, fromY = 0;
} placed;

bool biosFilled = false;  // the data area holds what the BIOS sets at boot

}  // namespace

uint32_t TicksSinceMidnight() {
  TimeOfDay t = ReadClock();
  int64_t hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100LL + t.hundredths;
  return uint32_t(hundredths * 1193182 / (65536LL * 100));
}

void RefreshBiosData() {
  if (!biosFilled) {  // what the BIOS sets at boot; programs may change it afterwards
    biosFilled = true;
    WriteRealByte(kBiosSegment, kBdaVideoMode, 0x03);
    PutWord(kBdaColumns, kScreenCols);
    PutWord(kBdaPageSize, kVideoTextBytes);
    PutWord(kBdaCrtcPort, 0x3D4);
    WriteRealByte(kBiosSegment, kBdaRowsLess1, kScreenRows - 1);
    PutWord(kBdaCharHeight, 16);
  }
  uint32_t ticks = TicksSinceMidnight();
  PutWord(kBdaTicks, uint16_t(ticks));
  PutWord(kBdaTicks + 2, uint16_t(ticks >> 16));
  WriteRealByte(kBiosSegment, kBdaCursor, uint8_t(Screen.col));
  WriteRealByte(kBiosSegment, kBdaCursor + 1, uint8_t(Screen.row));
}

void InstallInterrupts() { AtServiceEvents(RefreshBiosData); }

void ResetInterrupts() {
  biosFilled = false;
  placed = {};
}

void KeyboardBios(Registers& r) {
  Key k;
  switch (High(r.ax)) {
    case 0x00:
    case 0x10:
      k = ConsoleWaitKey();
      r.ax = Pair(k.scan, k.code);
      break;
    case 0x01:
    case 0x11:
      // The zero flag is not returned, so AX = 0 alone says "no key". Once the input has
      // ended for good, the Ctrl+Z that reading gives is waiting.
      if (ConsolePeekKey(k))
        r.ax = Pair(k.scan, k.code);
      else
        r.ax = ConsoleInputEnded() ? 26 : 0;
      break;
    case 0x02:
    case 0x12: SetLow(r.ax, ReadRealByte(kBiosSegment, kBdaShiftFlags)); break;
    default: break;
  }
}

void ClockBios(Registers& r) {
  switch (High(r.ax)) {
    case 0x00: {
      uint32_t ticks = TicksSinceMidnight();
      r.cx = uint16_t(ticks >> 16);
      r.dx = uint16_t(ticks);
      SetLow(r.ax, 0);  // midnight has not passed since the last reading
      break;
    }
    case 0x02: {
      TimeOfDay t = ReadClock();
      r.cx = Pair(Bcd(t.hour), Bcd(t.minute));
      r.dx = Pair(Bcd(t.second), 0);  // DL 0: no daylight saving
      break;
    }
    case 0x04: {
      CalendarDate d = ReadDate();
      r.cx = Pair(Bcd(d.year / 100), Bcd(d.year % 100));
      r.dx = Pair(Bcd(d.month), Bcd(d.day));
      break;
    }
    default: break;
  }
}

void MouseDriver(Registers& r) {
  // Without a window there is no mouse, as with no driver loaded: nothing changes, so
  // the reset (AX = 0) answers 0, "none".
  if (!MouseAvailable()) return;
  int x, y, buttons;
  switch (r.ax) {
    case 0x00:
      r.ax = 0xFFFF;
      r.bx = 3;
      placed.active = false;
      break;
    case 0x01:
    case 0x02: break;  // show and hide: the window shows its own pointer
    case 0x03:
      MouseState(x, y, buttons);
      if (placed.active && x == placed.fromX && y == placed.fromY) {
        x = placed.x;
        y = placed.y;
      } else {
        placed.active = false;
      }
      r.bx = uint16_t(buttons);
      r.cx = uint16_t(x);
      r.dx = uint16_t(y);
      break;
    case 0x04:
      MouseState(x, y, buttons);
      placed = {true, int16_t(r.cx), int16_t(r.dx), x, y};
      break;
    default: break;
  }
}

void SoftwareInterrupt(uint8_t number, Registers& r) {
  RefreshBiosData();
  switch (number) {
    case 0x10: VideoBios(r); break;
    case 0x16: KeyboardBios(r); break;
    case 0x1A: ClockBios(r); break;
    case 0x21: DosFunction(r); break;
    case 0x33: MouseDriver(r); break;
    default: break;
  }
}
