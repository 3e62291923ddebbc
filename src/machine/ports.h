// The emulated x86 I/O port space; never the real hardware.
//
// Ports that answer, and the file of the device behind each: the 8254 timer 40h-43h and the
// system port 61h (speaker gate and data, refresh toggle, timer 2 output) in timer.h, the
// keyboard controller 60h and 64h (the console's key queue), the CMOS clock 70h/71h in
// cmos.h, the VGA attribute controller 3C0h/3C1h and the input status 3DAh in
// attribute_controller.h, the DAC 3C7h-3C9h in dac.h. Every other port reads FFh and
// ignores writes.
#pragma once
#include <cstdint>

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// The state after power-on and the BIOS (timers programmed, speaker off) of the timer, the
// CMOS and the attribute controller; the DAC is reset with the graphics (ResetGraphics).
void ResetPorts();
