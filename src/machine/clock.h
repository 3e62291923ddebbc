// The PC's clock: time of day and date. Tests replace the source.
#pragma once

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
  int year = 1980, month = 1, day = 1, weekday = 0;  // weekday 0 = Sunday
};

TimeOfDay ReadClock();
CalendarDate ReadDate();

// Tests: a fake clock, called instead of the real one (nullptr restores it). The
// sleep hook lets a fake clock advance when a wait would sleep.
void SetClockSource(TimeOfDay (*source)(), void (*sleepMs)(int) = nullptr);
// Sleeps for about ms milliseconds (or advances a fake clock).
void ClockSleep(int ms);
