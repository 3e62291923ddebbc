#include "interp/services.h"

#include <cstdlib>

#include "interp/code_cache.h"
#include "interp/evaluator.h"
#include "interp/machine_state.h"
#include "interp/stacks.h"
#include "machine/bgi.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/interrupts.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "machine/speaker.h"

int GraphOn = 0;

namespace {

constexpr int kWaitSliceMs = 2;  // sleep between two clock readings of a wait
constexpr int kRegisterCells = 13;

// Address + offset as the system forms it: in 16-bit arithmetic, wrapping.
int32_t CellAt(Value address, int offset) { return Value(uint16_t(address) + offset); }

// Services 18 to 20, once the text is made.
void PlaceText(Value colour, Value size, Value x, Value y, const std::string& text) {
  if (GraphOn == 1) {
    SetTextStyle(0, 0, size);
    SetColor(colour);
    OutTextXY(x, y, text);
    return;
  }
  ConsoleSetColour(uint8_t(colour));
  ConsoleGotoXY(uint8_t(x), uint8_t(y));
  ConsoleWriteText(text);
}

// Services 18 to 20 make their text, out of the dispatch, which then needs no frame of its
// own: the byte-file services, run a byte at a time, are reached by a jump.
[[gnu::noinline]] void MakeAndPlaceText(Value number, Value a1, Value a2, Value a3, Value a4, Value a5) {
  std::string text = number == 18   ? CellText(a5)
                     : number == 19 ? std::to_string(a5)
                                    : std::string(1, char(uint8_t(a5)));
  PlaceText(a1, a2, a3, a4, text);
}

// Service 9: the 13-cell register block at B, high byte before low byte, then the
// segment and index registers.
void Interrupt(Value number, Value block) {
  Value c[kRegisterCells];
  for (int i = 0; i < kRegisterCells; ++i) c[i] = ReadCell(CellAt(block, i));
  auto pair = [&](int high) { return uint16_t((uint8_t(c[high]) << 8) | uint8_t(c[high + 1])); };
  Registers r;
  r.ax = pair(0);
  r.bx = pair(2);
  r.cx = pair(4);
  r.dx = pair(6);
  r.es = uint16_t(c[8]);
  r.ds = uint16_t(c[9]);
  r.si = uint16_t(c[10]);
  r.di = uint16_t(c[11]);
  r.bp = uint16_t(c[12]);
  SoftwareInterrupt(uint8_t(number), r);
  const uint16_t pairs[4] = {r.ax, r.bx, r.cx, r.dx};
  for (int i = 0; i < 4; ++i) {
    WriteCell(CellAt(block, 2 * i), Value(pairs[i] >> 8));
    WriteCell(CellAt(block, 2 * i + 1), Value(pairs[i] & 0xFF));
  }
  const uint16_t words[5] = {r.es, r.ds, r.si, r.di, r.bp};
  for (int i = 0; i < 5; ++i) WriteCell(CellAt(block, 8 + i), Value(words[i]));
}

}  // namespace

std::string CellText(int32_t address) {
  std::string text;
  for (int i = 0; i < kCellTextMax; ++i) {
    Value v = ReadCell(CellAt(Value(address), i));
    if (v == 0) break;
    text += char(uint8_t(v));
  }
  return text;
}

void WaitHundredths(int16_t n) {
  BeforeWaiting();
  TimeOfDay start = ReadClock();
  for (;;) {
    TimeOfDay now = ReadClock();
    int32_t elapsed = 360000 * (now.hour - start.hour) + 6000 * (now.minute - start.minute) +
                      100 * (now.second - start.second) + (now.hundredths - start.hundredths);
    if (std::abs(elapsed) > n) return;
    // Sleeping between readings keeps the core free; the events keep a window alive and
    // let Ctrl+C end the wait.
    ServiceEvents();
    ClockSleep(kWaitSliceMs);
  }
}

// Every service but the byte reads and writes.
[[gnu::noinline]] static void CarryOutOtherService(Value number) {
  const Value a1 = Stack[1], a2 = Stack[2], a3 = Stack[3], a4 = Stack[4], a5 = Stack[5];
  switch (number) {
    case 1:
      if (a1 == 1) {
        StartGraphics();
        GraphOn = 1;
      } else if (a1 == 0) {
        CloseGraph();
        GraphOn = 0;
      }
      break;
    case 2:
      if (GraphOn == 1) PutPixel(a1, a2, a3);
      break;
    case 3:
      if (GraphOn == 1) {
        SetColor(a5);
        Line(a1, a2, a3, a4);
      }
      break;
    case 4:
      if (GraphOn == 1) {
        SetColor(a4);
        Circle(a1, a2, uint16_t(a3));
      }
      break;
    case 5:
      if (GraphOn == 1) WriteCell(a3, Value(GetPixel(a1, a2)));
      break;
    case 6:
      if (a1 != 0)
        SpeakerTone(uint16_t(a1));
      else
        SpeakerOff();
      break;
    case 7: PortOut(uint16_t(a1), uint8_t(a2)); break;
    case 8: WriteCell(a2, PortIn(uint16_t(a1))); break;
    case 9: Interrupt(a1, a2); break;
    case 10: FileOpenOrPosition(a1, a2, a3); break;
    case 13: FileClose(a1); break;
    case 14:
      if (GraphOn == 1) SetRGBPalette(a1, a2, a3, a4);
      break;
    case 15: WaitHundredths(a1); break;
    case 16:
      if (GraphOn == 1)
        ClearDevice();
      else
        ConsoleClear();
      break;
    case 17:
      SetFillStyle(1, a3);
      FloodFill(a1, a2, a4);
      break;
    case 18:
    case 19:
    case 20: MakeAndPlaceText(number, a1, a2, a3, a4, a5); break;
    default: break;
  }
}

void CarryOutService(Value number) {
  // Programs write and read files a byte at a time: those two go straight on, without the
  // frame that the others need.
  if (number == 11) return FileWriteByte(Stack[1], Stack[2]);
  if (number == 12) return FileReadByte(Stack[1], Stack[2], Stack[3]);
  CarryOutOtherService(number);
}

void DoService() {
  // An expression that stops at its line end instead of a bracket (a quoted run without
  // its closing apostrophe) ends the statement there: nothing further is read or done.
  CodePos p = EvalExpression(Ret[Level] + 2);
  Ret[Level] = p;
  if (!ClosedAt(p)) return;
  Value number = Stack[1];
  p = EvalExpression(p + 1);
  Ret[Level] = p;
  if (ClosedAt(p)) CarryOutService(number);
}
