// Links every reference <NAME> in the finished code image to the line of its label {NAME}.
#pragma once
#include <string>
#include <vector>

#include "machine/limits.h"

// With `unanswered`, also gives the position of the '<' of every reference that no label
// answers, in image order.
void ResolveLabels(std::vector<CodePos>* unanswered = nullptr);
std::string CodeSlice(CodePos start, int32_t count);
