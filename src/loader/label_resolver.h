// Links every reference <NAME> in the finished code image to the line of its label {NAME}.
#pragma once
#include <string>

#include "core/limits.h"

void ResolveLabels();
std::string CodeSlice(CodePos start, int32_t count);
