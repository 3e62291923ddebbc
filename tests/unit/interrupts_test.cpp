#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "exit_trap.h"
#include "interp/data_cells.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/input.h"
#include "machine/interrupts.h"
#include "machine/process.h"
#include "machine/real_memory.h"
#include "process_reset.h"

namespace {

// A keyboard nobody types on (no input at all would read as input that has ended).
class NoKeys final : public KeyInput {
 public:
  bool Poll(Key&, int) override { return false; }
};

TimeOfDay fakeTime;
TimeOfDay FakeClock() { return fakeTime; }

std::string Row(int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += char(ScreenChar(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Registers Call(uint8_t number, uint16_t ax, Registers r = {}) {
  r.ax = ax;
  SoftwareInterrupt(number, r);
  return r;
}

bool Same(const Registers& a, const Registers& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.bp == b.bp && a.si == b.si && a.di == b.di &&
         a.ds == b.ds && a.es == b.es;
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    ConsoleAttach(nullptr, std::make_unique<NoKeys>());
    ConsoleClear();
    fakeTime = {12, 34, 56, 78};
    SetClockSource(FakeClock);
  }
  void TearDown() override {
    SetClockSource(nullptr);
    ResetProcessState();
  }
  TrapExit trap_;
};

TEST_F(Interrupts, ServiceNineRewritesTheWholeRegisterBlock) {
  for (int c = 100; c <= 112; ++c) WriteCell(c, Value(300 + c));
  WriteCell(100, 44);  // AH = 2Ch, get time
  WriteCell(112, -2);
  Stack[1] = 33;
  Stack[2] = 100;
  CarryOutService(9);
  EXPECT_EQ(ReadCell(100), 44);
  EXPECT_EQ(ReadCell(101), (300 + 101) & 0xFF);  // every byte register comes back as 0..255
  EXPECT_EQ(ReadCell(102), (300 + 102) & 0xFF);
  EXPECT_EQ(ReadCell(104), 12);
  EXPECT_EQ(ReadCell(105), 34);
  EXPECT_EQ(ReadCell(106), 56);
  EXPECT_EQ(ReadCell(107), 78);
  EXPECT_EQ(ReadCell(108), 300 + 108);  // ES to BP keep all 16 bits
  EXPECT_EQ(ReadCell(112), -2);
}

TEST_F(Interrupts, DollarTextFromDataCells) {
  // Cells 200 and 201 hold the bytes 'H', 'i', '$', 0: cell a is at offset 2a of S.
  WriteCell(200, Value('H' | 'i' << 8));
  WriteCell(201, '$');
  Registers in;
  in.ds = kDataSegment;
  in.dx = 400;
  Registers out = Call(0x21, 0x0900, in);
  EXPECT_EQ(Row(0), "Hi");
  EXPECT_EQ(Low(out.ax), '$');
}

TEST_F(Interrupts, DosConsoleAndVersion) {
  Registers in;
  in.dx = 'Z';
  Call(0x21, 0x0200, in);
  EXPECT_EQ(Row(0), "Z");
  ConsolePushKey({'q', 0x10});
  EXPECT_EQ(Call(0x21, 0x0800).ax & 0xFF, 'q');
  EXPECT_EQ(Row(0), "Z");  // 08h does not echo
  ConsolePushKey({'w', 0x11});
  EXPECT_EQ(Call(0x21, 0x0100).ax & 0xFF, 'w');
  EXPECT_EQ(Row(0), "Zw");
  in.dx = 0xFF;
  EXPECT_EQ(Call(0x21, 0x0600, in).ax, 0x0600);  // no key waiting: AL = 0
  EXPECT_EQ(Call(0x21, 0x0B00).ax, 0x0B00);
  Registers v = Call(0x21, 0x3000);
  EXPECT_EQ(Low(v.ax), 5);
  EXPECT_EQ(High(v.ax), 0);
  Registers t = Call(0x21, 0x2C00);
  EXPECT_EQ(t.cx, Pair(12, 34));
  EXPECT_EQ(t.dx, Pair(56, 78));
  Registers date = Call(0x21, 0x2A00);  // in binary, not BCD
  CalendarDate d = ReadDate();
  EXPECT_EQ(date.cx, d.year);
  EXPECT_EQ(date.dx, Pair(uint8_t(d.month), uint8_t(d.day)));
  EXPECT_EQ(Low(date.ax), d.weekday);
  in.dx = '!';  // 06h with DL other than FFh writes it
  EXPECT_EQ(Low(Call(0x21, 0x0600, in).ax), '!');
  EXPECT_EQ(Row(0), "Zw!");
  ConsolePushKey({'e', 0x12});
  EXPECT_EQ(Low(Call(0x21, 0x0700).ax), 'e');  // 07h does not echo either
  EXPECT_EQ(Row(0), "Zw!");
}

TEST_F(Interrupts, BufferedInputKeepsTheRoomGiven) {
  for (uint8_t c : {'a', 'b', 'c', 'd', '\r'}) ConsolePushKey({c, 0});
  uint16_t at = 100;
  Mem[at] = 3;  // room for two characters and the carriage return
  Registers in;
  in.ds = kDataSegment;
  in.dx = at;
  Call(0x21, 0x0A00, in);
  EXPECT_EQ(Mem[at + 1], 2);
  EXPECT_EQ(Mem[at + 2], 'a');
  EXPECT_EQ(Mem[at + 3], 'b');
  EXPECT_EQ(Mem[at + 4], 13);
}

TEST_F(Interrupts, TerminateEndsWithAlAsExitCode) {
  EXPECT_EQ(ExitCodeOf([] { Call(0x21, 0x4C07); }), 7);
}

TEST_F(Interrupts, VideoBiosOnTheScreenModel) {
  Registers in;
  in.dx = Pair(4, 9);  // row 5, column 10
  Call(0x10, 0x0200, in);
  EXPECT_EQ(Screen.row, 4);
  EXPECT_EQ(Screen.col, 9);
  EXPECT_EQ(Call(0x10, 0x0300).dx, Pair(4, 9));
  in.bx = 0x1E;
  in.cx = 3;
  Call(0x10, 0x0900 | '*', in);  // three stars in yellow on blue, the cursor stays
  EXPECT_EQ(Row(4), "         ***");
  EXPECT_EQ(ScreenAttr(4, 11), 0x1E);
  EXPECT_EQ(Screen.col, 9);
  EXPECT_EQ(Call(0x10, 0x0800).ax, 0x1E00 | '*');
  in.cx = 1;
  Call(0x10, 0x0A00 | '+', in);  // character only
  EXPECT_EQ(Call(0x10, 0x0800).ax, 0x1E00 | '+');
  Call(0x10, 0x0E00 | 'T');
  EXPECT_EQ(Row(4), "         T**");
  EXPECT_EQ(Screen.col, 10);
  Registers mode = Call(0x10, 0x0F00);
  EXPECT_EQ(mode.ax, Pair(80, 3));
  Call(0x10, 0x0003);
  EXPECT_EQ(Row(4), "");
}

TEST_F(Interrupts, ScrollWindowUpAndDown) {
  for (int r = 0; r < 4; ++r) {
    ConsoleGotoXY(1, r + 1);
    ConsoleWriteText(std::string(4, char('A' + r)));
  }
  Registers in;
  in.bx = Pair(0x47, 0);
  in.cx = Pair(0, 1);  // rows 0..2, columns 1..2
  in.dx = Pair(2, 2);
  Call(0x10, 0x0601, in);
  EXPECT_EQ(Row(0), "ABBA");
  EXPECT_EQ(Row(1), "BCCB");
  EXPECT_EQ(Row(2), "C  C");
  EXPECT_EQ(Row(3), "DDDD");
  EXPECT_EQ(ScreenAttr(2, 1), 0x47);
  Call(0x10, 0x0702, in);
  EXPECT_EQ(Row(0), "A  A");
  EXPECT_EQ(Row(1), "B  B");
  EXPECT_EQ(Row(2), "CBBC");
  Call(0x10, 0x0600, in);  // 0 lines: the whole window blank
  EXPECT_EQ(Row(2), "C  C");
  in.dx = Pair(200, 200);  // a corner off the screen is cut to it
  Call(0x10, 0x0601, in);
  EXPECT_EQ(Row(2), "CDDD");
}

TEST_F(Interrupts, KeyboardBiosTellsNoKeyByAxAlone) {
  EXPECT_EQ(Call(0x16, 0x0100).ax, 0);
  ConsolePushKey({'k', 0x25});
  EXPECT_EQ(Call(0x16, 0x0100).ax, 0x256B);
  EXPECT_EQ(Call(0x16, 0x0100).ax, 0x256B);  // still waiting
  EXPECT_EQ(Call(0x16, 0x0000).ax, 0x256B);
  EXPECT_EQ(Call(0x16, 0x0100).ax, 0);
  WriteRealByte(kBiosSegment, kBdaShiftFlags, 0x03);
  EXPECT_EQ(Call(0x16, 0x0200).ax, 0x0203);
  WriteRealByte(kBiosSegment, kBdaShiftFlags, 0);
}

TEST_F(Interrupts, ClockBiosTicksAndBcd) {
  fakeTime = {1, 0, 0, 0};  // 3600 s at 1193182 / 65536 ticks a second
  Registers t = Call(0x1A, 0x0000);
  EXPECT_EQ(uint32_t(t.cx) << 16 | t.dx, 65543u);
  fakeTime = {23, 59, 7, 0};
  Registers rtc = Call(0x1A, 0x0200);
  EXPECT_EQ(rtc.cx, 0x2359);
  EXPECT_EQ(High(rtc.dx), 0x07);
  Registers date = Call(0x1A, 0x0400);
  CalendarDate d = ReadDate();
  EXPECT_EQ(date.cx >> 8, (d.year / 1000) << 4 | (d.year / 100 % 10));
  EXPECT_EQ(Low(date.dx), (d.day / 10) << 4 | (d.day % 10));
}

TEST_F(Interrupts, BiosDataAreaHoldsWhatProgramsRead) {
  fakeTime = {0, 0, 10, 0};
  RefreshBiosData();
  auto word = [](uint16_t at) { return ReadRealByte(kBiosSegment, at) | ReadRealByte(kBiosSegment, at + 1) << 8; };
  EXPECT_EQ(word(kBdaColumns), 80);
  EXPECT_EQ(ReadRealByte(kBiosSegment, kBdaRowsLess1), 24);
  EXPECT_EQ(ReadRealByte(kBiosSegment, kBdaVideoMode), 3);
  EXPECT_EQ(word(kBdaTicks), 182);
  EXPECT_EQ(word(kBdaTicks + 2), 0);
  fakeTime = {0, 0, 20, 0};
  ServiceEvents();  // kept current with the periodic events
  EXPECT_EQ(word(kBdaTicks), 364);
}

TEST_F(Interrupts, UnknownFunctionsAndNoMouseLeaveRegisters) {
  Registers in;
  in.bx = 0x1234;
  in.cx = 0x5678;
  in.dx = 0x9ABC;
  in.si = 1;
  in.di = 2;
  in.bp = 3;
  in.ds = 4;
  in.es = 5;
  for (auto [number, ax] : {std::pair<uint8_t, uint16_t>{0x13, 0x0200},
                            {0x21, 0x9900},
                            {0x10, 0x4F00},
                            {0x16, 0x0500},
                            {0x1A, 0x0700},
                            {0x33, 0x0000},
                            {0x33, 0x0003}}) {
    Registers r = in;
    r.ax = ax;
    Registers before = r;
    SoftwareInterrupt(number, r);
    EXPECT_TRUE(Same(r, before)) << int(number) << " " << ax;
  }
}

// A host that gives keys and a mouse (the graphics window) puts them into the machine's input:
// while it is open INT 33h has a mouse and the keyboard has not ended with the console's input.
TEST_F(Interrupts, AnOpenInputHostGivesTheMouseAndKeepsTheKeyboard) {
  ConsoleAttach(nullptr, nullptr);  // the console's own input has ended
  EXPECT_TRUE(ConsoleInputEnded());
  InputHostOpened();
  EXPECT_FALSE(ConsoleInputEnded());
  ConsolePushKey(Key{'q', 0x10});
  EXPECT_EQ(ConsoleReadKey(), 'q');

  Registers reset = Call(0x33, 0x0000);
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 3);  // buttons
  PushMouse(100, 50, 2);
  Registers at = Call(0x33, 0x0003);
  EXPECT_EQ(at.bx, 2);
  EXPECT_EQ(at.cx, 100);
  EXPECT_EQ(at.dx, 50);
  // A placed pointer stays where it was put until the mouse moves.
  Registers place;
  place.cx = 320;
  place.dx = 240;
  Call(0x33, 0x0004, place);
  at = Call(0x33, 0x0003);
  EXPECT_EQ(at.cx, 320);
  EXPECT_EQ(at.dx, 240);
  PushMouse(101, 50, 0);
  at = Call(0x33, 0x0003);
  EXPECT_EQ(at.cx, 101);
  EXPECT_EQ(at.bx, 0);

  InputHostClosed();
  EXPECT_TRUE(ConsoleInputEnded());
  EXPECT_FALSE(MouseAvailable());
  EXPECT_EQ(Call(0x33, 0x0000).ax, 0) << "no mouse: the reset answers none";
  ResetInput();
}

}  // namespace
