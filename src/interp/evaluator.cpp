#include "interp/evaluator.h"

#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/executor.h"
#include "interp/stacks.h"

namespace {

uint64_t randomState = 0;

// splitmix64: small, fast and uniform enough for a toy language's random operator.
uint32_t NextRandom() {
  uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((z ^ (z >> 31)) >> 32);
}

// Uniform in 0..n-1 (n >= 1): draws above the largest multiple of n are drawn again.
uint32_t RandomBelow(uint32_t n) {
  const uint64_t range = uint64_t(1) << 32;
  const uint64_t accept = range - range % n;
  uint32_t r;
  do r = NextRandom();
  while (r >= accept);
  return r % n;
}

}  // namespace

CodePos EvalExpression(CodePos p) {
  Stack[1] = 0;
  return RunExpression(DecodedExpression(p), 1);
}

Value RandomValue(Value count) { return count == 0 ? 0 : Value(RandomBelow(uint16_t(count))); }

Value IntPower(Value base, Value exponent) {
  // Squaring gives the same low 16 bits as multiplying exponent times.
  uint32_t result = 1, b = uint16_t(base);
  for (int e = exponent; e > 0; e >>= 1) {
    if (e & 1) result = (result * b) & 0xFFFF;
    b = (b * b) & 0xFFFF;
  }
  return Value(result);
}

void SeedRandom(uint32_t seed) { randomState = seed; }
uint64_t RandomState() { return randomState; }
void SetRandomState(uint64_t state) { randomState = state; }
