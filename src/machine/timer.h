// The 8254 programmable interval timer (ports 40h-43h) and the system port 61h, whose gate
// and data bits run counter 2 and send its output to the speaker; reading 61h shows the
// memory refresh toggle and counter 2's output.
#pragma once
#include <cstdint>

// The timer's input clock.
inline constexpr uint32_t kPitClockHz = 1193182;

// Ports 40h-42h: counter `channel`'s count, a byte at a time as its access mode says.
uint8_t TimerReadCounter(int channel);
void TimerWriteCounter(int channel, uint8_t value);
// Port 43h: a mode byte, a count latch or a read-back.
void TimerWriteControl(uint8_t value);
// Port 61h.
uint8_t SystemPortRead();
void SystemPortWrite(uint8_t value);

// Timer 2 set to a square wave of clock/divisor (0 means 65536) with the speaker gate
// and data bits of 61h set: what a program does through 43h, 42h and 61h, in one step so
// that the speaker never hears the half-programmed timer in between.
void SpeakerTimerOn(uint32_t divisor);

// As the BIOS leaves them: the counters programmed, the speaker gate closed.
void ResetTimer();
