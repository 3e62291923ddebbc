#include "interp/services.h"

#include <cstdlib>

#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/evaluator.h"
#include "interp/stacks.h"
#include "machine/bgi.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/interrupts.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "machine/speaker.h"

int GraphOn = 0;

void ResetServices() { GraphOn = 0; }

namespace {

constexpr int kWaitSliceMs = 2;  // sleep between two clock readings of a wait
constexpr int kRegisterCells = 13;

// Address + offset as the system forms it: in 16-bit arithmetic, wrapping.
int32_t CellAt(Value address, int offset) { return Value(uint16_t(address) + offset); }

// The text services (Service::CellText to CharText), once the text is made.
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

// The text services make their text, out of the dispatch, which then needs no frame of its
// own: the byte-file services, run a byte at a time, are reached by a jump.
[[gnu::noinline]] void MakeAndPlaceText(Service service, Value a1, Value a2, Value a3, Value a4, Value a5) {
  std::string text = service == Service::CellText     ? CellText(a5)
                     : service == Service::NumberText ? std::to_string(a5)
                                                      : std::string(1, char(uint8_t(a5)));
  PlaceText(a1, a2, a3, a4, text);
}

// Service::Interrupt: the 13-cell register block at B, high byte before low byte, then the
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
[[gnu::noinline]] static void CarryOutOtherService(Service service) {
  const Value a1 = Stack[1], a2 = Stack[2], a3 = Stack[3], a4 = Stack[4], a5 = Stack[5];
  switch (service) {
    case Service::Graphics:
      if (a1 == 1) {
        StartGraphics();
        GraphOn = 1;
      } else if (a1 == 0) {
        CloseGraph();
        GraphOn = 0;
      }
      break;
    case Service::PutPixel:
      if (GraphOn == 1) PutPixel(a1, a2, a3);
      break;
    case Service::Line:
      if (GraphOn == 1) {
        SetColor(a5);
        Line(a1, a2, a3, a4);
      }
      break;
    case Service::Circle:
      if (GraphOn == 1) {
        SetColor(a4);
        Circle(a1, a2, uint16_t(a3));
      }
      break;
    case Service::GetPixel:
      if (GraphOn == 1) WriteCell(a3, Value(GetPixel(a1, a2)));
      break;
    case Service::Sound:
      if (a1 != 0)
        SpeakerTone(uint16_t(a1));
      else
        SpeakerOff();
      break;
    case Service::PortOut: PortOut(uint16_t(a1), uint8_t(a2)); break;
    case Service::PortIn: WriteCell(a2, PortIn(uint16_t(a1))); break;
    case Service::Interrupt: Interrupt(a1, a2); break;
    case Service::FileOpen: FileOpenOrPosition(a1, a2, a3); break;
    case Service::FileClose: FileClose(a1); break;
    case Service::Palette:
      if (GraphOn == 1) SetRGBPalette(a1, a2, a3, a4);
      break;
    case Service::Wait: WaitHundredths(a1); break;
    case Service::Clear:
      if (GraphOn == 1)
        ClearDevice();
      else
        ConsoleClear();
      break;
    case Service::Fill:
      SetFillStyle(1, a3);
      FloodFill(a1, a2, a4);
      break;
    case Service::CellText:
    case Service::NumberText:
    case Service::CharText: MakeAndPlaceText(service, a1, a2, a3, a4, a5); break;
    default: break;
  }
}

void CarryOutService(Value number) {
  // Programs write and read files a byte at a time: those two go straight on, without the
  // frame that the others need.
  const Service service{number};
  if (service == Service::FileWriteByte) return FileWriteByte(Stack[1], Stack[2]);
  if (service == Service::FileReadByte) return FileReadByte(Stack[1], Stack[2], Stack[3]);
  CarryOutOtherService(service);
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
