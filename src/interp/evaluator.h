// Reverse-Polish expressions, evaluated onto Stack[1..Sp].
#pragma once
#include <cstdint>

#include "image/code_image.h"
#include "interp/data_cells.h"
#include "machine/limits.h"

// Evaluates from position p up to the first ')' or ']' outside a quoted run and returns
// the position where it stopped. Stack[1] starts at 0 with Sp = 1; cells above the top
// keep what earlier expressions left there. Beyond the table of operators:
// - a '~' just before the closing bracket is an empty literal (0) and the expression
//   ends at that bracket;
// - a quoted run without its closing apostrophe ends at its line end as if closed there,
//   and the expression ends on that line feed;
// - an expression without a closing bracket runs on over line ends, but stops at the
//   image's closing end marks (see ClosedAt).
// Leaving a stack's table ends the run: StackOverflow for a cell or push beyond the top
// (kStackSize cells, kPStackSize entries), StackUnderflow for a top cell with Sp below 1
// or a take with Pp below 1. Also DivisionByZero (division or remainder by 0, -32768 by
// -1) and NegativeRoot.
CodePos EvalExpression(CodePos p);
// 1 for an exponent below 1; otherwise base to that power, in 16 bits.
Value IntPower(Value base, Value exponent);

// The random operator: uniform in 0..count-1, count taken as unsigned; 0 for a count of 0.
Value RandomValue(Value count);
// Seeds the random operator (the driver passes --seed, or the time of day).
void SeedRandom(uint32_t seed);
// The generator's whole state, to put back after a draw that must leave no trace.
uint64_t RandomState();
void SetRandomState(uint64_t state);

// True when an expression that stopped at p ended on its closing bracket. Otherwise it
// stopped at a line end (a quoted run without its closing apostrophe) or at the image's
// end, and the statement ends there: its handler reads and does nothing further, and
// leaves the position where the expression stopped.
inline bool ClosedAt(CodePos p) { return Code[p] == ')' || Code[p] == ']'; }
