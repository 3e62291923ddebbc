// INT 21h, the DOS functions programs use for the console, the clock and ending.
#include <string>

#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/process.h"
#include "machine/real_memory.h"

namespace {

bool scanOwed = false;  // function 01h gave 0 for a key without a character: its scan code is next

uint8_t ReadKeyEcho() {
  int code = ConsoleReadKey();
  if (code != 0 && !scanOwed) ConsoleWrite(uint8_t(code));
  scanOwed = code == 0 && !scanOwed;
  return uint8_t(code);
}

// A key waiting, without consuming it; once the input has ended, the Ctrl+Z that reading
// gives is waiting.
bool KeyWaiting() {
  Key k;
  return ConsolePeekKey(k) || ConsoleInputEnded();
}

// Function 09h: the text at DS:DX up to "$" (at most one segment).
void WriteDollarText(Registers& r) {
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint8_t b = ReadRealByte(r.ds, uint16_t(r.dx + i));
    if (b == '$') break;
    ConsoleWrite(b);
  }
  SetLow(r.ax, '$');
}

// Function 0Ah: DS:DX holds the room (carriage return included) in its first byte; the
// count goes to the second byte and the line, ended by a carriage return, after it.
void ReadBufferedLine(const Registers& r) {
  uint8_t room = ReadRealByte(r.ds, r.dx);
  if (room == 0) return;
  std::string line = ConsoleReadLine();
  if (line.size() > size_t(room - 1)) line.resize(room - 1);
  for (size_t i = 0; i < line.size(); ++i) WriteRealByte(r.ds, uint16_t(r.dx + 2 + i), uint8_t(line[i]));
  WriteRealByte(r.ds, uint16_t(r.dx + 2 + line.size()), 13);
  WriteRealByte(r.ds, uint16_t(r.dx + 1), uint8_t(line.size()));
}

}  // namespace

void DosFunction(Registers& r) {
  switch (High(r.ax)) {
    case 0x01: SetLow(r.ax, ReadKeyEcho()); break;
    case 0x02:
      ConsoleWrite(Low(r.dx));
      SetLow(r.ax, Low(r.dx));
      break;
    case 0x06:
      // DL = FFh: a key if one is waiting, else 0 (the zero flag is not returned).
      if (Low(r.dx) == 0xFF) {
        SetLow(r.ax, KeyWaiting() ? uint8_t(ConsoleReadKey()) : 0);
      } else {
        ConsoleWrite(Low(r.dx));
        SetLow(r.ax, Low(r.dx));
      }
      break;
    case 0x07:
    case 0x08: SetLow(r.ax, uint8_t(ConsoleReadKey())); break;
    case 0x09: WriteDollarText(r); break;
    case 0x0A: ReadBufferedLine(r); break;
    case 0x0B: SetLow(r.ax, KeyWaiting() ? 0xFF : 0x00); break;
    case 0x2A: {
      CalendarDate d = ReadDate();
      r.cx = uint16_t(d.year);
      r.dx = Pair(uint8_t(d.month), uint8_t(d.day));
      SetLow(r.ax, uint8_t(d.weekday));
      break;
    }
    case 0x2C: {
      TimeOfDay t = ReadClock();
      r.cx = Pair(uint8_t(t.hour), uint8_t(t.minute));
      r.dx = Pair(uint8_t(t.second), uint8_t(t.hundredths));
      break;
    }
    case 0x30:
      r.ax = Pair(0, 5);  // DOS 5.0: AL major, AH minor
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x4C:  // the end of the process writes out what byte files still hold
      EndProcess(Low(r.ax));
    default: break;
  }
}

void ResetDosServices() { scanOwed = false; }
