// The CMOS clock chip: the time and date read from the machine clock in BCD, fixed status
// registers, and 128 bytes of memory that keep what a program writes (the alarm among them).
#pragma once
#include <cstdint>

void CmosWriteIndex(uint8_t value);  // port 70h
uint8_t CmosReadData();              // port 71h
void CmosWriteData(uint8_t value);
// Index 0, the memory cleared.
void ResetCmos();
