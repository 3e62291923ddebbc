#include <cstring>

#include "machine/clock.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/timer.h"
#include "ports_fixture.h"

namespace {

using Ports = MachineTest;

TEST_F(Ports, TimerCountsDownWithTimeAndLatches) {
  PortOut(0x43, 0x34);  // counter 0, low then high, mode 2
  PortOut(0x40, 1000 & 0xFF);
  PortOut(0x40, 1000 >> 8);
  int64_t start = FakeMachineNs;
  EXPECT_EQ(LatchedCount(0), 1000);
  FakeMachineNs = start + NsForTicks(100);
  PortOut(0x43, 0x00);  // latch, then let time pass before reading
  FakeMachineNs = start + NsForTicks(400);
  EXPECT_EQ(PortIn(0x40) | PortIn(0x40) << 8, 900);
  EXPECT_EQ(LatchedCount(0), 600);
  FakeMachineNs = start + NsForTicks(1000);  // mode 2 reloads at the end of the period
  EXPECT_EQ(LatchedCount(0), 1000);
  FakeMachineNs = start + NsForTicks(1999);
  EXPECT_EQ(LatchedCount(0), 1);
}

TEST_F(Ports, SquareWaveCountsByTwoAndShowsInBit5) {
  PortOut(0x61, 0x01);  // gate open, speaker data off
  PortOut(0x43, 0xB6);  // counter 2, low then high, mode 3
  PortOut(0x42, 100);
  PortOut(0x42, 0);
  int64_t start = FakeMachineNs;
  struct {
    int ticks, count;
    bool high;
  } cases[] = {{0, 100, true}, {10, 80, true}, {49, 2, true}, {50, 100, false}, {75, 50, false}, {100, 100, true}};
  for (auto c : cases) {
    FakeMachineNs = start + NsForTicks(c.ticks);
    EXPECT_EQ(LatchedCount(2), c.count) << c.ticks;
    EXPECT_EQ((PortIn(0x61) & 0x20) != 0, c.high) << c.ticks;
  }
  EXPECT_EQ(SpeakerHertz(), 0.0);  // the tone never reached the speaker
}

TEST_F(Ports, ClosedGateStopsCounterTwo) {
  PortOut(0x43, 0xB4);  // mode 2
  PortOut(0x42, 0x10);
  PortOut(0x42, 0x27);  // 10000, gate still closed
  Advance(NsForTicks(500));
  EXPECT_EQ(LatchedCount(2), 10000);
  PortOut(0x61, 0x01);
  Advance(NsForTicks(300));
  EXPECT_EQ(LatchedCount(2), 9700);
  PortOut(0x61, 0x00);
  Advance(NsForTicks(300));
  EXPECT_EQ(LatchedCount(2), 9700);
  PortOut(0x61, 0x01);  // mode 2 starts over when the gate opens again
  EXPECT_EQ(LatchedCount(2), 10000);
}

TEST_F(Ports, AccessModesAndReadBack) {
  PortOut(0x43, 0x90);  // counter 2, low byte only, mode 0; the closed gate holds the count
  PortOut(0x42, 0x34);
  EXPECT_EQ(PortIn(0x42), 0x34);
  EXPECT_EQ(PortIn(0x42), 0x34);
  PortOut(0x43, 0xA0);  // high byte only
  PortOut(0x42, 0x12);
  EXPECT_EQ(PortIn(0x42), 0x12);
  PortOut(0x43, 0xE8);  // read-back of counter 2's status: output low, loaded, high byte, mode 0
  EXPECT_EQ(PortIn(0x42), 0x20);
  EXPECT_EQ(PortIn(0x42), 0x12);
  PortOut(0x43, 0xB6);  // a mode byte without its count yet
  PortOut(0x43, 0xE8);
  EXPECT_EQ(PortIn(0x42), 0x80 | 0x40 | 0x30 | 0x06);
  PortOut(0x43, 0xD8);  // read-back latching the count: low then high byte
  EXPECT_EQ(PortIn(0x42) | PortIn(0x42) << 8, 0x1200);
}

TEST_F(Ports, SpeakerSoundsTheTimerToneWhileBothGateBitsAreSet) {
  struct {
    uint8_t mode;
    int divisor;
    uint8_t bits61;
    double hertz;
  } cases[] = {
      {0xB6, 2712, 3, kPitClockHz / 2712.0},  // about 440 Hz
      {0xB6, 0, 3, kPitClockHz / 65536.0},    // 0 is 65536
      {0xB4, 1193, 3, kPitClockHz / 1193.0},  // mode 2 pulses are a tone too
      {0xB0, 2712, 3, 0},                     // mode 0 gives one step, no tone
      {0xB6, 2712, 2, 0},                     // gate closed
      {0xB6, 2712, 1, 0},                     // speaker data off
  };
  for (auto c : cases) {
    ResetPorts();
    PortOut(0x43, c.mode);
    PortOut(0x42, uint8_t(c.divisor));
    PortOut(0x42, uint8_t(c.divisor >> 8));
    PortOut(0x61, uint8_t((PortIn(0x61) & 0xFC) | c.bits61));
    EXPECT_DOUBLE_EQ(SpeakerHertz(), c.hertz) << c.divisor << " " << int(c.bits61);
  }
  EXPECT_NEAR(kPitClockHz / 2712.0, 440, 0.1);
  PortOut(0x61, 0x03);
  PortOut(0x43, 0xB6);  // reprogramming silences the speaker until the whole count is in
  EXPECT_EQ(SpeakerHertz(), 0.0);
  PortOut(0x42, 0x54);
  EXPECT_EQ(SpeakerHertz(), 0.0);
  PortOut(0x42, 0x02);
  EXPECT_DOUBLE_EQ(SpeakerHertz(), kPitClockHz / 596.0);
  PortOut(0x61, 0x00);
  EXPECT_EQ(SpeakerHertz(), 0.0);
}

TEST_F(Ports, RefreshBitTogglesEveryEighteenTicks) {
  FakeMachineNs = NsForTicks(18 * 1000);
  int before = PortIn(0x61) & 0x10;
  FakeMachineNs = NsForTicks(18 * 1001);
  EXPECT_NE(PortIn(0x61) & 0x10, before);
  FakeMachineNs = NsForTicks(18 * 1002);
  EXPECT_EQ(PortIn(0x61) & 0x10, before);
}

TEST_F(Ports, RetraceComesSixtyTimesASecond) {
  int retraceStarts = 0, retraceReads = 0, blankReads = 0, reads = 0;
  bool wasRetrace = PortIn(0x3DA) & 0x08;
  for (int64_t t = 0; t < 1000000000; t += 5000, ++reads) {
    FakeMachineNs = (int64_t(1) << 40) + t;
    uint8_t status = PortIn(0x3DA);
    bool retrace = status & 0x08;
    if (retrace) {
      ++retraceReads;
      EXPECT_TRUE(status & 0x01);  // the display is blank during the retrace
    }
    if (status & 0x01) ++blankReads;
    if (retrace && !wasRetrace) ++retraceStarts;
    wasRetrace = retrace;
  }
  EXPECT_EQ(retraceStarts, 60);
  EXPECT_NEAR(double(retraceReads) / reads, 45.0 / 525, 0.01);
  EXPECT_GT(blankReads, retraceReads * 2);  // horizontal blanks between
}

TEST_F(Ports, InputStatusResetsTheAttributeFlipFlop) {
  PortIn(0x3DA);
  PortOut(0x3C0, 0x12);  // index
  PortOut(0x3C0, 0x05);  // data
  EXPECT_EQ(PortIn(0x3C1), 0x05);
  PortOut(0x3C0, 0x13);  // index; the next write would be its data
  PortIn(0x3DA);
  PortOut(0x3C0, 0x10);  // an index again
  EXPECT_EQ(PortIn(0x3C0), 0x10);
  EXPECT_EQ(PortIn(0x3C1), 0x0C);
  PortOut(0x3C0, 0x01);
  PortOut(0x3C0, 0x13);
  PortOut(0x3C0, 0x07);
  EXPECT_EQ(PortIn(0x3C1), 0x07);
}

class Dac : public Ports {
 protected:
  void SetUp() override {
    Ports::SetUp();
    std::memcpy(saved, Palette, sizeof saved);
  }
  void TearDown() override {
    std::memcpy(Palette, saved, sizeof saved);
    Ports::TearDown();
  }
  uint8_t saved[256][3];
};

TEST_F(Dac, WritesAndReadsThePaletteWithAutoIncrement) {
  PortOut(0x3C8, 254);
  for (uint8_t level : {1, 2, 3, 0x7F, 4, 5}) PortOut(0x3C9, level);
  EXPECT_EQ(Palette[254][0], 1);
  EXPECT_EQ(Palette[254][2], 3);
  EXPECT_EQ(Palette[255][0], 0x3F);  // six bits kept
  EXPECT_EQ(Palette[255][2], 5);
  EXPECT_EQ(PortIn(0x3C8), 0);  // the index ran on past 255
  EXPECT_EQ(PortIn(0x3C7), 0x00);
  Palette[0][0] = 9;
  PortOut(0x3C7, 255);
  EXPECT_EQ(PortIn(0x3C7), 0x03);
  std::vector<int> got;
  for (int i = 0; i < 4; ++i) got.push_back(PortIn(0x3C9));
  EXPECT_EQ(got, (std::vector<int>{0x3F, 4, 5, 9}));
  Palette[7][0] = Palette[7][1] = 0;
  PortOut(0x3C8, 7);
  PortOut(0x3C9, 30);
  PortOut(0x3C9, 31);
  PortOut(0x3C8, 8);  // a new index drops the unfinished entry
  EXPECT_EQ(Palette[7][0], 0);
}

TimeOfDay FakeTime() { return {13, 45, 59, 12}; }

TEST_F(Ports, CmosGivesTheClockInBcd) {
  SetClockSource(FakeTime);
  auto cmos = [](uint8_t index) {
    PortOut(0x70, index);
    return int(PortIn(0x71));
  };
  EXPECT_EQ(cmos(0x00), 0x59);
  EXPECT_EQ(cmos(0x02), 0x45);
  EXPECT_EQ(cmos(0x84), 0x13);  // bit 7 of the index masks the NMI
  EXPECT_EQ(cmos(0x0A) & 0x80, 0);
  EXPECT_EQ(cmos(0x0B), 0x02);
  CalendarDate d = ReadDate();
  auto bcd = [](int v) { return v / 10 * 16 + v % 10; };
  EXPECT_EQ(cmos(0x07), bcd(d.day));
  EXPECT_EQ(cmos(0x08), bcd(d.month));
  EXPECT_EQ(cmos(0x09), bcd(d.year % 100));
  EXPECT_EQ(cmos(0x32), bcd(d.year / 100));
  EXPECT_EQ(cmos(0x06), d.weekday + 1);
  PortOut(0x70, 0x00);
  PortOut(0x71, 0x11);  // the clock cannot be set
  EXPECT_EQ(cmos(0x00), 0x59);
  PortOut(0x70, 0x40);
  PortOut(0x71, 0xAB);  // memory keeps what is written
  EXPECT_EQ(cmos(0x40), 0xAB);
  SetClockSource(nullptr);
}

TEST_F(Ports, KeyboardControllerShowsAWaitingKey) {
  ConsoleAttach(nullptr, nullptr);
  Key k;
  while (ConsolePeekKey(k)) ConsoleWaitKey();
  EXPECT_EQ(PortIn(0x64) & 0x01, 0);
  ConsolePushKey({'a', 0x1E});
  EXPECT_EQ(PortIn(0x64) & 0x01, 1);
  EXPECT_EQ(PortIn(0x60), 0x1E);
  ConsoleWaitKey();
  EXPECT_EQ(PortIn(0x64) & 0x01, 0);
}

TEST_F(Ports, OtherPortsReadFFAndIgnoreWrites) {
  for (uint16_t port : {0x00, 0x43, 0x70, 0x80, 0x378, 0x3C6, 0x3D4, 0xFFFF}) {
    PortOut(port, 0x12);
    EXPECT_EQ(PortIn(port), 0xFF) << port;
  }
}

}  // namespace
