// A fake machine clock and fresh ports and speaker for tests of the emulated PC.
#pragma once
#include <gtest/gtest.h>

#include "machine/clock.h"
#include "machine/ports.h"
#include "machine/speaker.h"
#include "machine/timer.h"
#include "process_reset.h"

inline int64_t FakeMachineNs = 0;
inline int64_t FakeMachineClock() { return FakeMachineNs; }

// The least nanoseconds in which the timer counts the given ticks.
inline int64_t NsForTicks(int64_t ticks) { return (ticks * 1000000000 + kPitClockHz - 1) / kPitClockHz; }

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMachineNs = int64_t(1) << 40;
    SetMachineClock(FakeMachineClock);
    ResetProcessState();
  }
  void TearDown() override {
    ResetProcessState();
    SetMachineClock(nullptr);
  }
  static void Advance(int64_t ns) { FakeMachineNs += ns; }
  // A counter's count through the latch command.
  static int LatchedCount(int channel) {
    PortOut(0x43, uint8_t(channel << 6));
    int low = PortIn(uint16_t(0x40 + channel));
    return low | PortIn(uint16_t(0x40 + channel)) << 8;
  }
};
