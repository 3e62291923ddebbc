#include "interp/executor.h"

#include <cmath>
#include <cstdlib>

#include "core/machine_state.h"
#include "core/process.h"
#include "core/run_loop.h"
#include "devices/services.h"
#include "interp/control_transfer.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"
#include "interp/memory_cells.h"
#include "platform/real_memory.h"

namespace {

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
[[noreturn, gnu::cold, gnu::noinline]] void AddressEmpty() {
  RunTimeError(201, "evaluation stack: the store address list ends empty");
}
[[noreturn, gnu::cold, gnu::noinline]] void ConditionEmpty() {
  RunTimeError(201, "evaluation stack: the jump condition ends empty");
}

inline Value Quotient(Value u, Value t) {
  if (t == 0 || (t == -1 && u == -32768)) DivideFault(t);
  return Value(u / t);
}
inline Value Remainder(Value u, Value t) {
  if (t == 0 || (t == -1 && u == -32768)) DivideFault(t);
  return Value(u % t);
}

// The line after the position that the statement before this link left, decoded on
// first use; returns a link to it. The index is kept in this link unless decoding started
// the pool afresh, which leaves no place for it (the line is then linked again later).
[[gnu::noinline]] const DecodedOp* FollowLink(const DecodedOp* link) {
  static DecodedOp once;
  int32_t slot = int32_t(link - LinePool());
  int starts = LinePoolStarts();
  CodePos start = NextLineStart(link[-1].pos);
  int32_t next = DecodedLine(start);
  DecodedOp* kept = LinePoolStarts() == starts ? LinePool() + slot : &once;
  *kept = {kOpLink, Value(uint16_t(start)), next + 1};  // the line's first operation
  return kept;
}

// Runs decoded operations on Stack from the top index sp. An expression on its own ends
// at End, which returns its position. Lines run statement after statement until count
// statements are done. Each operation jumps straight to the next one's code (one
// indirect jump per operation site, which the processor predicts far better than one
// shared switch). The hot values live in locals: sp, the top cell t, the store's address
// and the jump's condition. Every cell is still written to Stack as it changes, so the
// cells are exact at all times; t only spares reading back what was just written (t is
// Stack[sp] whenever sp >= 1). Sp and the current position are written back whenever
// something outside the loop could look at them.
#if defined(__GNUC__) && !defined(__clang__)
// Each operation keeps its own dispatch jump: merging the identical ones would share
// one jump's prediction among them.
[[gnu::optimize("no-crossjumping", "no-tree-vectorize")]]
#endif
CodePos Execute(const DecodedOp* op, int top, int count) {
  static const void* const kCode[] = {
#define ZIRKO_OP_LABEL(name, byte1, byte2, what) &&op_##name,
      ZIRKO_DECODED_OPS(ZIRKO_OP_LABEL)
#undef ZIRKO_OP_LABEL
#define ZIRKO_PAIR_LABEL(first, then) &&op_##first##_##then,
      ZIRKO_PAIRED_OPS(ZIRKO_PAIR_LABEL)
#undef ZIRKO_PAIR_LABEL
  };
#define ZIRKO_NEXT goto* kCode[(++op)->code]
// On from the link at op to the line it leads to, its first operation (a link not yet
// used leads to itself, op_Link).
#define ZIRKO_FOLLOW                      \
  do {                                    \
    CurrentStatement = uint16_t(op->lit); \
    op = LinePool() + op->pos;            \
    goto* kCode[op->code];                \
  } while (false)
// The statement ends with the current position on at; the link after it leads on.
// Between two statements of the loop no one looks at the current position or Sp, so
// they are written when the loop returns, and before the calls that read them.
#define ZIRKO_STATEMENT_ENDS(at) \
  if (--count == 0) {            \
    Ret[Level] = (at);           \
    Sp = sp;                     \
    return 0;                    \
  }                              \
  ++op;                          \
  ZIRKO_FOLLOW
// A call: the return entry also keeps the link after the statement, the Next's.
#define ZIRKO_CALL()                                   \
  do {                                                 \
    EnterCall(op[2].pos, op->pos);                     \
    code_cache_detail::returnPlace[Level - 1] = {LinePool() + op[3].pos, op[2].pos}; \
  } while (false)
  Value* const st = Stack;
  std::ptrdiff_t sp = top;  // pointer-wide: indexes st without widening each time
  Value t = sp >= 1 && sp <= kStackSize ? st[sp] : 0;
  Value address = 0;
  bool holds = true;
  goto* kCode[op->code];

op_None:
  ZIRKO_NEXT;
op_End:
  Sp = sp;
  return op->pos;
op_Lit:
  if (sp < 1) NoTopCell();
  st[sp] = t = op->lit;
  ZIRKO_NEXT;
op_Quote: {
  int n = op->lit;
  if (sp < 1) NoTopCell();
  if (sp + n - 1 > kStackSize) StackFull();
  const uint8_t* bytes = Code + op->pos;
  for (int i = 0; i < n; ++i) st[sp + i] = bytes[i];
  sp += n - 1;  // an empty run drops the top cell
  t = st[sp];
  ZIRKO_NEXT;
}
op_NewCell:
  if (sp >= kStackSize) StackFull();
  st[++sp] = t = 0;
  ZIRKO_NEXT;
#define ZIRKO_BINARY(name, expr) \
  op_##name : {                  \
    if (sp < 2) NoTopCell();     \
    Value u = st[--sp];          \
    st[sp] = t = Value(expr);    \
    ZIRKO_NEXT;                  \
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
#define ZIRKO_UNARY_BODY(expr) \
  {                            \
    if (sp < 1) NoTopCell();   \
    st[sp] = t = Value(expr);  \
  }
#define ZIRKO_UNARY(name, expr) \
  op_##name : ZIRKO_UNARY_BODY(expr) ZIRKO_NEXT;
#define ZIRKO_BODY_Sign ZIRKO_UNARY_BODY((t > 0) - (t < 0))
#define ZIRKO_BODY_Fetch ZIRKO_UNARY_BODY(IsMemoryCell(t) ? MemoryCell(t) : ReadCell(t))
  ZIRKO_UNARY(Complement, ~t)
  ZIRKO_UNARY(LogicalNot, t == 0)
  ZIRKO_UNARY(Sqrt, t < 0 ? NegativeRoot() : std::lround(std::sqrt(double(t))))
  ZIRKO_UNARY(Random, RandomValue(t))
  ZIRKO_UNARY(Segment, kDataSegment)
#undef ZIRKO_UNARY
op_Sign:
  ZIRKO_BODY_Sign ZIRKO_NEXT;
op_Fetch:
  ZIRKO_BODY_Fetch ZIRKO_NEXT;
op_PassParam:
  if (sp < 1) NoTopCell();
  if (Pp >= kPStackSize) ParamFull();
  PStack[++Pp] = t;
  ZIRKO_NEXT;
op_TakeParam:
  if (sp < 1) NoTopCell();
  if (Pp < 1) ParamEmpty();
  st[sp] = t = PStack[Pp--];
  ZIRKO_NEXT;
op_Indirect: {
  // The operator runs as if it stood here; the next operation is the one after this.
  if (sp < 1) NoTopCell();
  uint8_t b = uint8_t(t);
  t = st[--sp];  // Stack[0] when the stack is now empty: t is then not read
  goto* kCode[OperatorOp[b]];
}
#define ZIRKO_BODY_NewLit                \
  {                                      \
    if (sp >= kStackSize) StackFull();   \
    st[++sp] = t = op->lit;              \
  }
op_NewLit:
  ZIRKO_BODY_NewLit ZIRKO_NEXT;
op_LitCell:
  if (sp < 1) NoTopCell();
  st[sp] = t = MemoryCell(op->lit);
  ZIRKO_NEXT;
#define ZIRKO_BODY_NewCellValue          \
  {                                      \
    if (sp >= kStackSize) StackFull();   \
    st[++sp] = t = MemoryCell(op->lit);  \
  }
op_NewCellValue:
  ZIRKO_BODY_NewCellValue ZIRKO_NEXT;
// The fused forms; each also runs as the first of a pair, so its body has a name.
#define ZIRKO_FUSED(operand, expr)       \
  {                                      \
    if (sp >= kStackSize) StackFull();   \
    if (sp < 1) NoTopCell();             \
    Value v = operand, u = t;            \
    st[sp + 1] = v;                      \
    st[sp] = t = Value(expr);            \
  }
#define ZIRKO_BODY_AddLit ZIRKO_FUSED(op->lit, u + v)
#define ZIRKO_BODY_SubLit ZIRKO_FUSED(op->lit, u - v)
#define ZIRKO_BODY_MulLit ZIRKO_FUSED(op->lit, u * v)
#define ZIRKO_BODY_DivLit ZIRKO_FUSED(op->lit, Quotient(u, v))
#define ZIRKO_BODY_RemLit ZIRKO_FUSED(op->lit, Remainder(u, v))
#define ZIRKO_BODY_AddCell ZIRKO_FUSED(MemoryCell(op->lit), u + v)
#define ZIRKO_BODY_SubCell ZIRKO_FUSED(MemoryCell(op->lit), u - v)
#define ZIRKO_BODY_MulCell ZIRKO_FUSED(MemoryCell(op->lit), u * v)
#define ZIRKO_BODY_SubLitNot ZIRKO_FUSED(op->lit, u == v)
#define ZIRKO_BODY_SubLitSign ZIRKO_FUSED(op->lit, (Value(u - v) > 0) - (Value(u - v) < 0))
#define ZIRKO_CELL_FUSED(operand, expr)           \
  {                                               \
    Value u = MemoryCell(op->lit), v = operand;   \
    sp = 1;                                       \
    st[2] = v;                                    \
    st[1] = t = Value(expr);                      \
  }
#define ZIRKO_BODY_CellAddLit ZIRKO_CELL_FUSED(Value(op->pos), u + v)
#define ZIRKO_BODY_CellSubLit ZIRKO_CELL_FUSED(Value(op->pos), u - v)
#define ZIRKO_BODY_CellMulLit ZIRKO_CELL_FUSED(Value(op->pos), u * v)
#define ZIRKO_BODY_CellDivLit ZIRKO_CELL_FUSED(Value(op->pos), Quotient(u, v))
#define ZIRKO_BODY_CellRemLit ZIRKO_CELL_FUSED(Value(op->pos), Remainder(u, v))
#define ZIRKO_BODY_CellAddCell ZIRKO_CELL_FUSED(MemoryCell(op->pos), u + v)
#define ZIRKO_BODY_CellSubCell ZIRKO_CELL_FUSED(MemoryCell(op->pos), u - v)
#define ZIRKO_BODY_CellMulCell ZIRKO_CELL_FUSED(MemoryCell(op->pos), u * v)
#define ZIRKO_BODY_CellSubLitNot ZIRKO_CELL_FUSED(Value(op->pos), u == v)
#define ZIRKO_BODY_CellSubLitSign ZIRKO_CELL_FUSED(Value(op->pos), (Value(u - v) > 0) - (Value(u - v) < 0))
#define ZIRKO_SINGLE(name) \
  op_##name : ZIRKO_BODY_##name ZIRKO_NEXT;
  ZIRKO_SINGLE(AddLit)
  ZIRKO_SINGLE(SubLit)
  ZIRKO_SINGLE(MulLit)
  ZIRKO_SINGLE(DivLit)
  ZIRKO_SINGLE(RemLit)
  ZIRKO_SINGLE(AddCell)
  ZIRKO_SINGLE(SubCell)
  ZIRKO_SINGLE(MulCell)
  ZIRKO_SINGLE(SubLitNot)
  ZIRKO_SINGLE(SubLitSign)
  ZIRKO_SINGLE(CellAddLit)
  ZIRKO_SINGLE(CellSubLit)
  ZIRKO_SINGLE(CellMulLit)
  ZIRKO_SINGLE(CellDivLit)
  ZIRKO_SINGLE(CellRemLit)
  ZIRKO_SINGLE(CellAddCell)
  ZIRKO_SINGLE(CellSubCell)
  ZIRKO_SINGLE(CellMulCell)
  ZIRKO_SINGLE(CellSubLitNot)
  ZIRKO_SINGLE(CellSubLitSign)

op_Begin:
  sp = 1;
  st[1] = t = 0;
  ZIRKO_NEXT;
#define ZIRKO_BODY_BeginLit \
  {                         \
    sp = 1;                 \
    st[1] = t = op->lit;    \
  }
#define ZIRKO_BODY_BeginCell          \
  {                                   \
    sp = 1;                           \
    st[1] = t = MemoryCell(op->lit);  \
  }
#define ZIRKO_BODY_BeginTake   \
  {                            \
    sp = 1;                    \
    if (Pp < 1) {              \
      st[1] = 0;               \
      ParamEmpty();            \
    }                          \
    st[1] = t = PStack[Pp--];  \
  }
#define ZIRKO_BODY_AddTake               \
  {                                      \
    if (sp >= kStackSize) StackFull();   \
    if (sp < 1) NoTopCell();             \
    if (Pp < 1) {                        \
      st[sp + 1] = 0;                    \
      ParamEmpty();                      \
    }                                    \
    Value v = PStack[Pp--];              \
    st[sp + 1] = v;                      \
    st[sp] = t = Value(t + v);           \
  }
#define ZIRKO_BODY_Address            \
  {                                   \
    if (sp < 1) AddressEmpty();       \
    address = t;                      \
  }
  ZIRKO_SINGLE(BeginLit)
  ZIRKO_SINGLE(BeginCell)
  ZIRKO_SINGLE(BeginTake)
  ZIRKO_SINGLE(AddTake)
  ZIRKO_SINGLE(Address)
#undef ZIRKO_SINGLE
op_Cond:
  if (sp < 1) ConditionEmpty();
  holds = t == 0;
  ZIRKO_NEXT;
op_SkipArgs:
  if (!holds) op += op->lit;
  ZIRKO_NEXT;
op_PushArgs:
  PushValues(sp);
  ZIRKO_NEXT;
op_StoreAt:
  address = op->lit;
  // on as Store
op_Store:
  if (sp == 1 && IsMemoryCell(address)) SetMemoryCell(address, t);  // the common case
  else StoreValues(address, sp);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_StoreTake:
  sp = 1;
  if (Pp < 1) {
    st[1] = 0;
    ParamEmpty();
  }
  st[1] = t = PStack[Pp--];
  SetMemoryCell(op->lit, t);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_StoreLit:
  if (sp < 1) AddressEmpty();
  address = t;
  sp = 1;
  st[1] = t = op->lit;
  if (IsMemoryCell(address)) SetMemoryCell(address, t);
  else StoreValues(address, 1);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_StoreCell:
  SetMemoryCell(op->lit, t);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_PushOne:
  if (Pp < kPStackSize) PStack[++Pp] = t;
  else PushValues(1);  // fails as a push of a list does
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Push:
  if (sp == 1 && Pp < kPStackSize) PStack[++Pp] = t;  // the common case, without a call
  else PushValues(sp);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Move:
  MoveBytes();
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Save:
  SaveCells(sp, op->pos);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_SaveCells:
  SaveCells<true>(sp, op->pos);
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Next:
  ZIRKO_STATEMENT_ENDS(op->pos);
op_CondJump:
  if (sp < 1) ConditionEmpty();
  if (t != 0) {
    op += 2;
    goto op_Next;
  }
  ZIRKO_STATEMENT_ENDS(op->pos);
op_JumpIf:
  if (!holds) {
    op += 2;
    goto op_Next;
  }
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Jump:
  ZIRKO_STATEMENT_ENDS(op->pos);
op_CondCall:
  if (sp < 1) ConditionEmpty();
  if (t != 0) {
    op += 2;
    goto op_Next;
  }
  ZIRKO_CALL();
  ZIRKO_STATEMENT_ENDS(op->pos);
op_CallIf:
  if (!holds) {
    op += 2;
    goto op_Next;
  }
  ZIRKO_CALL();
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Call:
  ZIRKO_CALL();
  ZIRKO_STATEMENT_ENDS(op->pos);
op_Return: {
  ReturnFromCall();
  int level = Level;
  const code_cache_detail::ReturnPlace& place = code_cache_detail::returnPlace[level];
  if (place.at == Ret[level] && place.op != nullptr) {  // back to a call of this loop
    if (--count == 0) {
      Sp = sp;
      return 0;
    }
    CurrentStatement = NextLineStart(place.at);
    op = place.op;
    goto* kCode[op->code];
  }
  goto from_position;
}
op_ScanCall:
  Ret[Level] = op->pos;
  ScanCall();
  sp = Sp;
  goto from_position;
op_Print:
  Ret[Level] = op->pos;
  DoPrint();
  goto from_position;
op_Service:
  Ret[Level] = op->pos;
  DoService();
  sp = Sp;
  goto from_position;
op_EndMark:
  EndOfProgram();
op_Link:  // reached only through itself, on its first use
  op = FollowLink(op);
  ZIRKO_FOLLOW;
op_Line:
  std::abort();  // data, never run

// The pairs: the first's body, then on to the operation after it without the table.
#define ZIRKO_PAIR(first, then)          \
  op_##first##_##then : ZIRKO_BODY_##first \
  ++op;                                    \
  goto op_##then;
  ZIRKO_PAIRED_OPS(ZIRKO_PAIR)
#undef ZIRKO_PAIR

// Lines that follow these need not reload t: each expression of a line starts with a
// Begin, and statements without one never read t.
from_position: {  // the statement has left the current position; the next line follows
  if (--count == 0) {
    Sp = sp;
    return 0;
  }
  int32_t next = DecodedLine(NextLineStart(Ret[Level]));
  op = LinePool() + next;
  CurrentStatement = op->pos;
  ZIRKO_NEXT;
}

#undef ZIRKO_CALL
#undef ZIRKO_STATEMENT_ENDS
#undef ZIRKO_FOLLOW
#undef ZIRKO_NEXT
}

}  // namespace

void RunLines(int count) {
  int32_t line = DecodedLine(Ret[Level]);
  Execute(LinePool() + line + 1, Sp, count);
}

void RunStatement(LineKind kind) {
  int32_t line = DecodedLine(Ret[Level], kind);
  Execute(LinePool() + line + 1, Sp, 1);
}

CodePos RunExpression(const DecodedOp* ops, int sp) { return Execute(ops, sp, 1); }
