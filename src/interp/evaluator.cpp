#include "interp/evaluator.h"

#include <cmath>

#include "core/machine_state.h"
#include "core/process.h"
#include "interp/code_cache.h"
#include "platform/real_memory.h"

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

[[noreturn, gnu::cold, gnu::noinline]] void NoTopCell() {
  RunTimeError(201, "evaluation stack: an operator needs a cell below the bottom of the stack");
}
[[noreturn, gnu::cold, gnu::noinline]] void StackFull() {
  RunTimeError(202, "evaluation stack: a new cell beyond its 20 cells");
}
[[noreturn, gnu::cold, gnu::noinline]] void ParamFull() {
  RunTimeError(202, "parameter stack: a push beyond its 15 entries");
}
[[noreturn, gnu::cold, gnu::noinline]] void ParamEmpty() {
  RunTimeError(201, "parameter stack: a take with the stack below its first entry");
}
[[noreturn, gnu::cold, gnu::noinline]] void DivideFault(Value t) {
  RunTimeError(200, t == 0 ? "division by zero" : "-32768 divided by -1");
}
[[noreturn, gnu::cold, gnu::noinline]] long NegativeRoot() {
  RunTimeError(207, "square root of a negative value");
}

inline Value MemoryCell(Value a) { return Value(Mem[2 * a] | (Mem[2 * a + 1] << 8)); }

inline Value Quotient(Value u, Value t) {
  if (t == 0 || (t == -1 && u == -32768)) DivideFault(t);
  return Value(u / t);
}
inline Value Remainder(Value u, Value t) {
  if (t == 0 || (t == -1 && u == -32768)) DivideFault(t);
  return Value(u % t);
}

// Runs decoded operations on Stack from sp up to End; returns End's position.
// Each operation jumps straight to the next one's code (one indirect jump per operation
// site, which the processor predicts far better than one shared switch).
CodePos RunDecoded(const DecodedOp* op, int sp) {
  static const void* const kCode[] = {
#define ZIRKO_OP_LABEL(name, byte1, byte2, what) &&op_##name,
      ZIRKO_DECODED_OPS(ZIRKO_OP_LABEL)
#undef ZIRKO_OP_LABEL
  };
#define ZIRKO_NEXT goto* kCode[(++op)->code]
  Value* const st = Stack;  // sp is kept in a register and written back at the end
  goto* kCode[op->code];

op_None:
  ZIRKO_NEXT;
op_End:
  Sp = sp;
  return op->pos;
op_Lit:
  if (sp < 1) NoTopCell();
  st[sp] = op->lit;
  ZIRKO_NEXT;
op_Quote: {
  int n = op->lit;
  if (sp < 1) NoTopCell();
  if (sp + n - 1 > kStackSize) StackFull();
  const uint8_t* bytes = Code + op->pos;
  for (int i = 0; i < n; ++i) st[sp + i] = bytes[i];
  sp += n - 1;  // an empty run drops the top cell
  ZIRKO_NEXT;
}
op_NewCell:
  if (sp >= kStackSize) StackFull();
  st[++sp] = 0;
  ZIRKO_NEXT;
#define ZIRKO_BINARY(name, expr)    \
  op_##name : {                     \
    if (sp < 2) NoTopCell();        \
    Value t = st[sp--], u = st[sp]; \
    st[sp] = Value(expr);           \
    ZIRKO_NEXT;                     \
  }
  ZIRKO_BINARY(Add, u + t)
  ZIRKO_BINARY(Sub, u - t)
  ZIRKO_BINARY(Mul, u * t)
  ZIRKO_BINARY(Div, Quotient(u, t))
  ZIRKO_BINARY(Rem, Remainder(u, t))
  ZIRKO_BINARY(Pow, IntPower(t, u))
  ZIRKO_BINARY(And, u & t)
  ZIRKO_BINARY(Or, u | t)
  ZIRKO_BINARY(Xor, u ^ t)
#undef ZIRKO_BINARY
#define ZIRKO_UNARY(name, expr) \
  op_##name : {                 \
    if (sp < 1) NoTopCell();    \
    Value t = st[sp];           \
    st[sp] = Value(expr);       \
    ZIRKO_NEXT;                 \
  }
  ZIRKO_UNARY(Complement, ~t)
  ZIRKO_UNARY(LogicalNot, t == 0)
  ZIRKO_UNARY(Sign, (t > 0) - (t < 0))
  ZIRKO_UNARY(Sqrt, t < 0 ? NegativeRoot() : std::lround(std::sqrt(double(t))))
  ZIRKO_UNARY(Random, t == 0 ? 0 : RandomBelow(uint16_t(t)))
  ZIRKO_UNARY(Fetch, t >= 3 && t <= kMemCells ? MemoryCell(t) : ReadCell(t))
  ZIRKO_UNARY(Segment, (void(t), kDataSegment))
#undef ZIRKO_UNARY
op_PassParam:
  if (sp < 1) NoTopCell();
  if (Pp >= kPStackSize) ParamFull();
  PStack[++Pp] = st[sp];
  ZIRKO_NEXT;
op_TakeParam:
  if (sp < 1) NoTopCell();
  if (Pp < 1) ParamEmpty();
  st[sp] = PStack[Pp--];
  ZIRKO_NEXT;
op_Indirect:
  // The operator runs as if it stood here; the next operation is the one after this.
  if (sp < 1) NoTopCell();
  sp--;
  goto* kCode[OperatorOp[uint8_t(st[sp + 1])]];
op_NewLit:
  if (sp >= kStackSize) StackFull();
  st[++sp] = op->lit;
  ZIRKO_NEXT;
op_LitCell:
  if (sp < 1) NoTopCell();
  st[sp] = MemoryCell(op->lit);
  ZIRKO_NEXT;
op_NewCellValue:
  if (sp >= kStackSize) StackFull();
  st[++sp] = MemoryCell(op->lit);
  ZIRKO_NEXT;
#define ZIRKO_FUSED(name, operand, expr) \
  op_##name : {                          \
    if (sp >= kStackSize) StackFull();   \
    if (sp < 1) NoTopCell();             \
    Value t = operand, u = st[sp];       \
    st[sp + 1] = t;                      \
    st[sp] = Value(expr);                \
    ZIRKO_NEXT;                          \
  }
  ZIRKO_FUSED(AddLit, op->lit, u + t)
  ZIRKO_FUSED(SubLit, op->lit, u - t)
  ZIRKO_FUSED(MulLit, op->lit, u * t)
  ZIRKO_FUSED(DivLit, op->lit, Quotient(u, t))
  ZIRKO_FUSED(RemLit, op->lit, Remainder(u, t))
  ZIRKO_FUSED(AddCell, MemoryCell(op->lit), u + t)
  ZIRKO_FUSED(SubCell, MemoryCell(op->lit), u - t)
  ZIRKO_FUSED(MulCell, MemoryCell(op->lit), u * t)
  ZIRKO_FUSED(SubLitNot, op->lit, u == t)
  ZIRKO_FUSED(SubLitSign, op->lit, (Value(u - t) > 0) - (Value(u - t) < 0))
#undef ZIRKO_FUSED
#undef ZIRKO_NEXT
}

}  // namespace

CodePos EvalExpression(CodePos p) {
  Stack[1] = 0;
  return RunDecoded(DecodedExpression(p), 1);
}

void ApplyOperator(uint8_t op) {
  const DecodedOp ops[2] = {{OperatorOp[op], 0, 0}, {kOpEnd, 0, 0}};
  RunDecoded(ops, Sp);
}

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
