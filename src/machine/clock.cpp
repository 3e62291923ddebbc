/*
 * Supplies a steady nanosecond count, local time and date, and sleeping. Function pointers can
 * replace the count, the time and the sleep; a null one means the system's own. ReadDate has no
 * such hook and follows the system date even under a replaced time.
 */
#include "machine/clock.h"

#include <chrono>
#include <ctime>

#include "machine/process.h"

namespace {

int64_t (*machineSource)() = nullptr;
TimeOfDay (*fakeSource)() = nullptr;
void (*fakeSleep)(int) = nullptr;

std::tm LocalNow(long* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds) *nanoseconds = now.tv_nsec;
  return local;
}

}  // namespace

int64_t MachineNs() {
  if (machineSource) return machineSource();
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetMachineClock(int64_t (*nowNs)()) { machineSource = nowNs; }

TimeOfDay ReadClock() {
  if (fakeSource) return fakeSource();
  long ns = 0;
  std::tm t = LocalNow(&ns);
  // A leap second shows as 59, as the PC clock has no 60th second.
  return {t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, int(ns / 10000000)};
}

CalendarDate ReadDate() {
  std::tm t = LocalNow(nullptr);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

void SetClockSource(TimeOfDay (*source)(), void (*sleepMs)(int)) {
  fakeSource = source;
  fakeSleep = sleepMs;
}

void ClockSleep(int ms) {
  // Runs before a replaced or zero-length sleep too.
  BeforeWaiting();
  if (fakeSleep) {
    fakeSleep(ms);
    return;
  }
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, as nanosleep rejects a nanosecond part of a full second.
  timespec delay{ms / 1000, long(ms % 1000) * 1000000L};
  nanosleep(&delay, nullptr);  // a signal (Ctrl+C) cuts it short, which the caller wants
}
