// TEMPORARY until the clock and interrupts land.
#include "platform/clock.h"
#include "platform/interrupts.h"
TimeOfDay ReadClock() { return {}; }
CalendarDate ReadDate() { return {}; }
void SetClockSource(TimeOfDay (*)(), void (*)(int)) {}
void ClockSleep(int) {}
void SoftwareInterrupt(uint8_t, Registers&) {}
