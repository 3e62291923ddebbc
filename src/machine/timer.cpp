// The 8254 timer: three counters, each counting from the machine clock. Counter 2 is gated
// by port 61h, whose bits also send its output to the speaker.
#include "machine/timer.h"

#include <array>

#include "machine/clock.h"
#include "machine/speaker.h"

namespace {

// One counter of the 8254. Counting is kept as ticks counted in earlier runs plus the
// ticks since the current run started, so a gate that stops and starts it costs nothing.
struct Counter {
  uint8_t mode = 3;         // 0..5
  uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
  bool bcd = false;         // kept for the status byte; counting is binary
  uint32_t reload = 65536;  // 1..65536 (a written 0 means 65536)
  bool loaded = true;       // false between a mode byte and its count
  bool writeHigh = false;   // low-then-high access: the next write is the high byte
  bool readHigh = false;    // the same for reads
  uint8_t lowWritten = 0;
  bool countLatched = false;
  uint16_t latch = 0;
  bool statusLatched = false;
  uint8_t status = 0;
  int64_t earlierTicks = 0;
  int64_t runStartNs = 0;
  bool running = true;
};

// As the BIOS leaves them: the 18.2 Hz tick, the refresh rate, and the beep tone with
// its gate closed.
constexpr std::array<Counter, 3> kBiosCounters = {
    Counter{},
    Counter{.mode = 2, .access = 1, .reload = 18},
    Counter{.mode = 3, .access = 3, .reload = 0x533, .running = false},
};

std::array<Counter, 3> counters = kBiosCounters;
uint8_t port61 = 0;  // bits 0-3 as last written

int64_t TicksBetween(int64_t fromNs, int64_t toNs) {
  int64_t d = toNs > fromNs ? toNs - fromNs : 0;
  // Split so hours of running cannot overflow the product.
  return d / 1000000000 * kPitClockHz + d % 1000000000 * kPitClockHz / 1000000000;
}

int64_t Ticks(const Counter& c, int64_t now) {
  return c.earlierTicks + (c.running ? TicksBetween(c.runStartNs, now) : 0);
}

void Restart(Counter& c, int64_t now, bool gate) {
  c.earlierTicks = 0;
  c.runStartNs = now;
  c.running = gate;
}

uint16_t CurrentCount(const Counter& c, int64_t now) {
  if (!c.loaded) return uint16_t(c.reload);
  int64_t t = Ticks(c, now), n = c.reload;
  switch (c.mode) {
    case 2: return uint16_t(n - t % n);  // n down to 1, then reloads
    case 3: {                            // down by two, reloading each half period
      int64_t half = n / 2 > 0 ? n / 2 : 1;
      return uint16_t(n - 2 * (t % half));
    }
    default: return uint16_t(n - t);  // one-shot modes count on through zero
  }
}

bool Output(const Counter& c, int64_t now) {
  if (!c.loaded) return c.mode != 0;
  int64_t t = Ticks(c, now), n = c.reload;
  switch (c.mode) {
    case 0:
    case 1: return t >= n;
    case 2: return !c.running || t % n != n - 1;
    case 3: return !c.running || t % n < (n + 1) / 2;  // a closed gate holds it high
    default: return t != n;                            // strobe modes: low for the tick at zero
  }
}

uint8_t StatusByte(const Counter& c, int64_t now) {
  return uint8_t((Output(c, now) ? 0x80 : 0) | (c.loaded ? 0 : 0x40) | c.access << 4 | c.mode << 1 | (c.bcd ? 1 : 0));
}

bool Gate2() { return port61 & 1; }

void SpeakerFromPorts() {
  const Counter& c = counters[2];
  bool tone = (port61 & 3) == 3 && c.loaded && (c.mode == 2 || c.mode == 3);
  SpeakerSound(tone ? double(kPitClockHz) / c.reload : 0.0);
}

void LoadCount(int channel, uint32_t value) {
  Counter& c = counters[channel];
  c.reload = value ? value : 65536;
  c.loaded = true;
  Restart(c, MachineNs(), channel != 2 || Gate2());
  if (channel == 2) SpeakerFromPorts();
}

void LatchCount(Counter& c, int64_t now) {
  if (c.countLatched) return;  // a second latch before reading keeps the first
  c.latch = CurrentCount(c, now);
  c.countLatched = true;
}

}  // namespace

void TimerWriteCounter(int channel, uint8_t value) {
  Counter& c = counters[channel];
  switch (c.access) {
    case 1: LoadCount(channel, value); break;
    case 2: LoadCount(channel, uint32_t(value) << 8); break;
    default:
      if (!c.writeHigh) {
        c.lowWritten = value;
        c.writeHigh = true;
      } else {
        c.writeHigh = false;
        LoadCount(channel, c.lowWritten | uint32_t(value) << 8);
      }
  }
}

uint8_t TimerReadCounter(int channel) {
  Counter& c = counters[channel];
  int64_t now = MachineNs();
  if (c.statusLatched) {
    c.statusLatched = false;
    return c.status;
  }
  uint16_t count = c.countLatched ? c.latch : CurrentCount(c, now);
  uint8_t byte;
  bool done = true;  // a latch lasts until its bytes have been read
  switch (c.access) {
    case 1: byte = uint8_t(count); break;
    case 2: byte = uint8_t(count >> 8); break;
    default:
      byte = c.readHigh ? uint8_t(count >> 8) : uint8_t(count);
      done = c.readHigh;
      c.readHigh = !c.readHigh;
  }
  if (done) c.countLatched = false;
  return byte;
}

void TimerWriteControl(uint8_t value) {
  int64_t now = MachineNs();
  int channel = value >> 6;
  if (channel == 3) {  // read-back: bits 1-3 pick counters, bit 5 clear latches counts, bit 4 status
    for (int i = 0; i < 3; ++i) {
      if (!(value & (2 << i))) continue;
      Counter& c = counters[i];
      if (!(value & 0x20)) LatchCount(c, now);
      if (!(value & 0x10) && !c.statusLatched) {
        c.status = StatusByte(c, now);
        c.statusLatched = true;
      }
    }
    return;
  }
  Counter& c = counters[channel];
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    LatchCount(c, now);
    return;
  }
  c.access = access;
  c.mode = (value >> 1) & 7;
  if (c.mode > 5) c.mode -= 4;  // 6 and 7 are 2 and 3
  c.bcd = value & 1;
  c.loaded = false;
  c.writeHigh = c.readHigh = false;
  c.countLatched = c.statusLatched = false;
  if (channel == 2) SpeakerFromPorts();
}

void SystemPortWrite(uint8_t value) {
  bool wasGate = Gate2();
  port61 = value & 0x0F;
  Counter& c = counters[2];
  int64_t now = MachineNs();
  if (Gate2() != wasGate && c.loaded) {
    if (Gate2()) {
      if (c.mode == 0 || c.mode == 4) {  // the gate only pauses these
        c.runStartNs = now;
        c.running = true;
      } else {
        Restart(c, now, true);  // and triggers or restarts the others
      }
    } else if (c.mode != 1 && c.mode != 5) {
      c.earlierTicks = Ticks(c, now);
      c.running = false;
    }
  }
  SpeakerFromPorts();
}

uint8_t SystemPortRead() {
  int64_t now = MachineNs();
  // Memory refresh requests come every 18 timer ticks (15 microseconds) and show in bit 4.
  bool refresh = TicksBetween(0, now) / 18 & 1;
  return uint8_t(port61 | (refresh ? 0x10 : 0) | (Output(counters[2], now) ? 0x20 : 0));
}

void SpeakerTimerOn(uint32_t divisor) {
  Counter& c = counters[2];
  c.mode = 3;
  c.access = 3;
  c.bcd = false;
  c.writeHigh = c.readHigh = false;
  c.countLatched = c.statusLatched = false;
  port61 |= 3;
  LoadCount(2, divisor & 0xFFFF);
}

void ResetTimer() {
  int64_t now = MachineNs();
  counters = kBiosCounters;
  for (Counter& c : counters) c.runStartNs = now;
  port61 = 0;
  SpeakerFromPorts();
}
