// Reverse-Polish expressions, evaluated onto Stack[1..Sp].
#pragma once
#include <cstdint>

#include "core/limits.h"
#include "core/machine_state.h"

// Evaluates from position p up to the first ')' or ']' outside a quoted run and returns
// the position of that closing byte.
CodePos EvalExpression(CodePos p);
void ApplyOperator(uint8_t op);
Value IntPower(Value base, Value exponent);

// Seeds the random operator (from --seed, or the time of day).
void SeedRandom(uint32_t seed);

// True when an expression that stopped at p ended on its closing bracket. Otherwise it
// stopped at a line end (a quoted run without its closing apostrophe) or at the image's
// end, and the statement ends there: its handler reads and does nothing further.
inline bool ClosedAt(CodePos p) { return Code[p] == ')' || Code[p] == ']'; }
