// The PC's clocks: the machine clock that the timer, the retrace and the speaker's tone
// changes follow, and the time of day and date. Tests replace both.
#pragma once
#include <cstdint>

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
  int year = 1980, month = 1, day = 1, weekday = 0;  // weekday 0 = Sunday
};

// Nanoseconds on a monotonic clock from an arbitrary start.
int64_t MachineNs();
// Tests: a fake machine clock (nullptr restores the real one).
void SetMachineClock(int64_t (*nowNs)());

TimeOfDay ReadClock();
CalendarDate ReadDate();

// Tests: a fake clock, called instead of the real one (nullptr restores it). The
// sleep hook lets a fake clock advance when a wait would sleep; with the real clock it
// sleeps in the host's own way (the web page's, which gives the page its turn).
void SetClockSource(TimeOfDay (*source)(), void (*sleepMs)(int) = nullptr);
// Sleeps for about ms milliseconds (or advances a fake clock).
void ClockSleep(int ms);
