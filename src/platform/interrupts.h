// Emulated BIOS and DOS software interrupts on a register set.
#pragma once
#include <cstdint>

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0;
};
void SoftwareInterrupt(uint8_t number, Registers& r);
