// Reverse-Polish expressions, evaluated onto Stack[1..Sp].
#pragma once
#include <cstdint>

#include "core/limits.h"

// Evaluates from position p up to the first ')' or ']' outside a quoted run and returns
// the position of that closing byte.
CodePos EvalExpression(CodePos p);
void ApplyOperator(uint8_t op);
Value IntPower(Value base, Value exponent);

// Seeds the random operator (from --seed, or the time of day).
void SeedRandom(uint32_t seed);
