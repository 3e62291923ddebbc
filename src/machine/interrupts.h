// Emulated BIOS and DOS software interrupts on a register set.
#pragma once
#include <cstdint>

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0;
};
// Functions the emulation does not know leave the registers as they were.
void SoftwareInterrupt(uint8_t number, Registers& r);

// Brings the BIOS data area at 0040:0000 up to date (timer ticks, cursor, video mode).
// Called before every interrupt and with the periodic events.
void RefreshBiosData();
// The BIOS data area refreshed with the periodic looks.
void InstallInterrupts();
// As at the start of the process: the BIOS data area is filled at the next refresh, and
// the mouse driver has placed no pointer.
void ResetInterrupts();
