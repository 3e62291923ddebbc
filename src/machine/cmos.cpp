// The CMOS clock and memory behind ports 70h (the index) and 71h (the data).
#include "machine/cmos.h"

#include "machine/clock.h"

namespace {

uint8_t cmosIndex = 0;
uint8_t cmosRam[128];

uint8_t Bcd(int value) { return uint8_t((value / 10 % 10) << 4 | value % 10); }

// Registers made from the clock or fixed; the rest (the alarm among them) are memory.
bool CmosClockRegister(uint8_t index) {
  return index == 0x00 || index == 0x02 || (index >= 0x04 && index <= 0x0D) || index == 0x32;
}

}  // namespace

uint8_t CmosReadData() {
  switch (cmosIndex) {
    case 0x00: return Bcd(ReadClock().second);
    case 0x02: return Bcd(ReadClock().minute);
    case 0x04: return Bcd(ReadClock().hour);
    case 0x06: return Bcd(ReadDate().weekday + 1);  // 1 is Sunday
    case 0x07: return Bcd(ReadDate().day);
    case 0x08: return Bcd(ReadDate().month);
    case 0x09: return Bcd(ReadDate().year % 100);
    case 0x32: return Bcd(ReadDate().year / 100);
    case 0x0A: return 0x26;  // usual divider and rate, no update in progress
    case 0x0B: return 0x02;  // 24-hour, BCD, no interrupts
    case 0x0C: return 0x00;
    case 0x0D: return 0x80;  // battery good
    default: return cmosRam[cmosIndex];
  }
}

void CmosWriteIndex(uint8_t value) { cmosIndex = value & 0x7F; }  // bit 7 masks the NMI

void CmosWriteData(uint8_t value) {
  if (!CmosClockRegister(cmosIndex)) cmosRam[cmosIndex] = value;
}

void ResetCmos() {
  cmosIndex = 0;
  for (auto& b : cmosRam) b = 0;
}
