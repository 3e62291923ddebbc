// The emulated x86 I/O port space; never the real hardware.
//
// Ports that answer: the 8254 timer 40h-43h, the system port 61h (speaker gate and data,
// refresh toggle, timer 2 output), the keyboard controller 60h and 64h, the CMOS clock
// 70h/71h, the VGA attribute controller 3C0h/3C1h, the DAC 3C7h-3C9h and the input status
// 3DAh. Every other port reads FFh and ignores writes.
#pragma once
#include <cstdint>

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// The attribute controller's register `index` (0-14h) as last written through 3C0h.
uint8_t AttributeRegister(int index);

// The timer's input clock.
inline constexpr uint32_t kPitClockHz = 1193182;

// Timer 2 set to a square wave of clock/divisor (0 means 65536) with the speaker gate
// and data bits of 61h set: what a program does through 43h, 42h and 61h, in one step so
// that the speaker never hears the half-programmed timer in between.
void SpeakerTimerOn(uint32_t divisor);

// Tests: the state after power-on and the BIOS (timers programmed, speaker off).
void ResetPorts();
