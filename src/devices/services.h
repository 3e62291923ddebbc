// The service statement ~(number)(arguments) and the timed wait.
#pragma once
#include <cstdint>
#include <string>

void DoService();
void WaitHundredths(int16_t n);
std::string CellText(int32_t address);
