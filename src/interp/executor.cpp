#include "interp/executor.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "image/code_image.h"
#include "interp/byte_files.h"
#include "interp/control_transfer.h"
#include "interp/data_cells.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"
#include "interp/memory_cells.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "machine/console.h"
#include "machine/process.h"
#include "machine/real_memory.h"

namespace {

// The loop does not keep CurrentStatement, which only the run-time errors read: before
// anything that may fail it is set to the start of the running line, the position in
// the head of the line that the operation op belongs to. An expression evaluated on its
// own (from the expression pool) leaves what its statement's handler set.
[[gnu::cold, gnu::noinline]] void AtStatement(const DecodedOp* op) {
  const DecodedOp* pool = LinePool();
  if (op < pool || op >= LinePoolEnd()) return;
  while (op > pool && op->code != kOpLine) --op;
  CurrentStatement = op->At();
}

// The run-time errors the loop itself finds, each named at the running line.
struct Failure {
  RunError error;
  std::string why;
};
const Failure kNoTopCell{RunError::StackUnderflow,
                         "evaluation stack: an operator needs a cell below the bottom of the stack"};
const Failure kStackFull{RunError::StackOverflow,
                         "evaluation stack: a new cell beyond its " + std::to_string(kStackSize) + " cells"};
const Failure kParamFull{RunError::StackOverflow,
                         "parameter stack: a push beyond its " + std::to_string(kPStackSize) + " entries"};
const Failure kParamEmpty{RunError::StackUnderflow, "parameter stack: a take with the stack below its first entry"};
const Failure kDivideByZero{RunError::DivisionByZero, "division by zero"};
const Failure kDivideOverflow{RunError::DivisionByZero, "-32768 divided by -1"};
const Failure kNegativeRoot{RunError::NegativeRoot, {}};  // the meaning says it all
const Failure kAddressEmpty{RunError::StackUnderflow, "evaluation stack: the store address list ends empty"};
const Failure kConditionEmpty{RunError::StackUnderflow, "evaluation stack: the jump condition ends empty"};

// sp: the loop's top index, written back so that a look at the failing statement (the
// debugger's) sees the stack as the operation found it.
[[noreturn, gnu::cold, gnu::noinline]] void Fail(const DecodedOp* op, std::ptrdiff_t sp, const Failure& failure) {
  Sp = int(sp);
  AtStatement(op);
  RunTimeError(failure.error, failure.why);
}
[[noreturn, gnu::cold, gnu::noinline]] void ControlFullAt(const DecodedOp* op) {
  AtStatement(op);
  ControlFull();
}
// A port read may fail (a number typed that does not convert), and the debugger may stop
// in its wait: both look at the running line and Sp.
[[gnu::noinline]] Value ReadPort(const DecodedOp* op, std::ptrdiff_t sp, Value address) {
  Sp = int(sp);
  AtStatement(op);
  return ReadCell(address);
}

// A division that fails: sp is the top index once the operands are taken, the right one
// still in the cell above (the sum is made here, off the operation's own path).
[[noreturn, gnu::cold, gnu::noinline]] void DivisionFails(const DecodedOp* op, std::ptrdiff_t sp, Value t) {
  Fail(op, sp + 1, t == 0 ? kDivideByZero : kDivideOverflow);
}
inline Value Quotient(const DecodedOp* op, std::ptrdiff_t sp, Value u, Value t) {
  if (t == 0 || (t == -1 && u == -32768)) DivisionFails(op, sp, t);
  return Value(u / t);
}
inline Value Remainder(const DecodedOp* op, std::ptrdiff_t sp, Value u, Value t) {
  if (t == 0 || (t == -1 && u == -32768)) DivisionFails(op, sp, t);
  return Value(u % t);
}
inline long SquareRoot(const DecodedOp* op, std::ptrdiff_t sp, Value t) {
  if (t < 0) Fail(op, sp, kNegativeRoot);
  return std::lround(std::sqrt(double(t)));
}

// The line after the position that the statement before this link left, decoded on
// first use (the link is resolved lazily); returns its first operation. The way there
// is kept in this link unless decoding started the pool afresh, which leaves no place
// for it (the line is then linked again later).
[[gnu::noinline]] const DecodedOp* FollowLink(const DecodedOp* link) {
  int32_t slot = int32_t(link - LinePool());
  int starts = LinePoolStarts();
  CodePos start = NextLineStart(StatementOf(link)->At());
  CurrentStatement = start;                // should decoding fail
  int32_t first = DecodedLine(start) + 1;  // past the line's head
  if (LinePoolStarts() == starts) {
    DecodedOp& kept = LinePool()[slot];
    kept.b = first - slot;  // its Ahead
    if (kept.b == kAheadToNextDecoded) kept.then = LinePool()[first].code;
  }
  return LinePool() + first;
}

// In the web build a wait gives the page its turn by unwinding the stack, which slows
// every function that may be on the stack then. There the loop hands the operations that
// can wait (a port read, a service, a save or return that reads or writes ports, a scan
// call, the end) out to its caller, Run below, which carries each out and comes back in
// after it: the loop itself never waits and keeps its speed.
#ifdef ZIRKO_EXECUTOR_HANDS_OUT_WAITS
constexpr bool kHandsOut = true;
#else
constexpr bool kHandsOut = false;
#endif
enum class Handed : uint8_t { None, PortRead, Service, Save, Return, ScanCall, EndMark };
// What the loop handed out, at op, with its locals; address (a store's, or the service's
// number) also comes back in after a port read. The condition need not: the reads between a condition and the
// call it decides are in the arguments, which run only when it holds.
struct HandedOut {
  Handed what = Handed::None;
  const DecodedOp* op = nullptr;
  int sp = 0;
  int count = 0;
  Value address = 0;
};
HandedOut handed;

// Runs decoded operations on Stack from the top index sp. An expression on its own ends
// at End, which returns its position. Lines run statement after statement until count
// statements are done. Each operation jumps straight to the next one's code (threaded
// dispatch: one indirect jump per operation site, which the processor predicts far
// better than one shared switch). The hot values live in locals: sp, the top cell t,
// Level, Pp, the store's address and the jump's condition. Every cell is still written
// to Stack as it changes, so the cells are exact at all times; t only spares reading
// back what was just written (t is Stack[sp] whenever sp >= 1). Level and Pp are written
// through as they change; Sp and the current position are written back whenever
// something outside the loop could look at them.
//
// The debugger's copy (kStops) also returns when the next line is one that debugStops
// marks (a breakpoint's), so that a run between breakpoints keeps to this loop; the
// ordinary copy has no such test.
const uint8_t* debugStops = nullptr;
template <bool kStops>
#if defined(__GNUC__) && !defined(__clang__)
// Each operation keeps its own dispatch jump: merging the identical ones would share
// one jump's prediction among them.
[[gnu::optimize("no-crossjumping", "no-tree-vectorize")]]
#endif
CodePos
Execute(const DecodedOp* op, int top, int count) {
  static const void* const kCode[] = {
#define ZIRKO_OP_LABEL(name, ...) &&op_##name,
      ZIRKO_DECODED_OPS(ZIRKO_OP_LABEL)
#undef ZIRKO_OP_LABEL
#define ZIRKO_PAIR_LABEL(first, then) &&op_##first##_##then,
              ZIRKO_PAIRED_OPS(ZIRKO_PAIR_LABEL)
#undef ZIRKO_PAIR_LABEL
          && op_Follow,  // kThenFollow
  };
  static_assert(std::size(kCode) == kThenFollow + 1);
#define ZIRKO_NEXT goto* kCode[(++op)->code]
// On from the link at op to the line it leads to, its first operation (a link not yet
// used leads to itself, op_Link). Lines are mostly decoded in the order they first run,
// so a link usually leads to the line decoded just after it: its then holds that line's
// first code, and the way on needs neither its ahead nor a test (the next operation's
// place is known without waiting for the link to be read). Any other link's then,
// kThenFollow, leads to op_Follow, which reads the ahead.
#define ZIRKO_FOLLOW                                                      \
  do {                                                                    \
    uint8_t then = op->then;                                              \
    op += kAheadToNextDecoded; /* where op_Follow finds the link again */ \
    goto* kCode[then];                                                    \
  } while (false)
// The statement ends with the current position on at; the link after it leads on.
// Between two statements of the loop no one looks at the current position or Sp, so
// they are written when the loop returns, and before the calls that read them.
#define ZIRKO_STOPS_BEFORE(at) (kStops && stops[NextLineStart(at)])
#define ZIRKO_STATEMENT_ENDS(at)                \
  if (--count == 0 || ZIRKO_STOPS_BEFORE(at)) { \
    ret[level] = (at);                          \
    Sp = sp;                                    \
    return 0;                                   \
  }                                             \
  op = LinkOf(op);                              \
  ZIRKO_FOLLOW
// The same for a jump or call taken, whose link a second way on follows (OtherWay): no
// line is decoded just after it, so it goes straight to the line it leads to.
#define ZIRKO_TRANSFER_ENDS(at)                 \
  if (--count == 0 || ZIRKO_STOPS_BEFORE(at)) { \
    ret[level] = (at);                          \
    Sp = sp;                                    \
    return 0;                                   \
  }                                             \
  op = LineAfter(LinkOf(op));                   \
  goto* kCode[op->code]
// To Run, with the loop's state (the web build).
#define ZIRKO_HAND_OUT(kind)                      \
  do {                                            \
    handed = {kind, op, int(sp), count, address}; \
    return 0;                                     \
  } while (false)
// A call to its target also notes where its return goes on, in the cache of return
// sites.
#define ZIRKO_CALL()                                                       \
  do {                                                                     \
    NoteReturnPlace(level, CallSite(op), ReturnWay(op));                   \
    if (!EnterCall(level, CallSite(op), op->At(), ret)) ControlFullAt(op); \
  } while (false)
  Value* const st = Stack;
  [[maybe_unused]] const uint8_t* const stops = debugStops;
  // The other arrays' bases in registers: in a position-independent program each access
  // to a global array at a varying index forms its address first, which the empty asm
  // statements spare by hiding that these are constants.
  uint8_t* cells = kCells;
  int32_t* ret = Ret;
  Value* ps = PStack;
  asm("" : "+r"(cells), "+r"(ret), "+r"(ps));
  std::ptrdiff_t sp = top;  // pointer-wide: indexes st without widening each time
  // Level and Pp: written through to the globals at each change, read again after
  // anything outside the loop that may change them.
  std::ptrdiff_t level = Level;
  std::ptrdiff_t pp = Pp;
  Value t = sp >= 1 && sp <= kStackSize ? st[sp] : 0;
  volatile Value address = kHandsOut ? handed.address : 0;
  volatile bool holds = true;
  goto* kCode[op->code];

op_None:
  ZIRKO_NEXT;
op_End:
  Sp = sp;
  return op->At();
op_Lit:
  if (sp < 1) Fail(op, sp, kNoTopCell);
  st[sp] = t = op->Literal();
  ZIRKO_NEXT;
op_Quote : {
  int n = op->Length();
  if (sp < 1) Fail(op, sp, kNoTopCell);
  if (sp + n - 1 > kStackSize) Fail(op, sp, kStackFull);
  const uint8_t* bytes = Code + op->At();
  for (int i = 0; i < n; ++i) st[sp + i] = bytes[i];
  sp += n - 1;  // an empty run drops the top cell
  t = st[sp];
  ZIRKO_NEXT;
}
op_NewCell:
  if (sp >= kStackSize) Fail(op, sp, kStackFull);
  st[++sp] = t = 0;
  ZIRKO_NEXT;
#define ZIRKO_BINARY(name, expr)          \
  op_##name : {                           \
    if (sp < 2) Fail(op, sp, kNoTopCell); \
    Value u = st[--sp];                   \
    st[sp] = t = Value(expr);             \
    ZIRKO_NEXT;                           \
  }
  ZIRKO_BINARY(Add, u + t)
  ZIRKO_BINARY(Sub, u - t)
  ZIRKO_BINARY(Mul, u * t)
  ZIRKO_BINARY(Div, Quotient(op, sp, u, t))
  ZIRKO_BINARY(Rem, Remainder(op, sp, u, t))
  ZIRKO_BINARY(Pow, IntPower(t, u))
  ZIRKO_BINARY(And, u & t)
  ZIRKO_BINARY(Or, u | t)
  ZIRKO_BINARY(Xor, u ^ t)
#undef ZIRKO_BINARY
#define ZIRKO_UNARY_BODY(expr)            \
  {                                       \
    if (sp < 1) Fail(op, sp, kNoTopCell); \
    st[sp] = t = Value(expr);             \
  }
#define ZIRKO_UNARY(name, expr) op_##name : ZIRKO_UNARY_BODY(expr) ZIRKO_NEXT;
#define ZIRKO_BODY_Sign ZIRKO_UNARY_BODY((t > 0) - (t < 0))
#define ZIRKO_BODY_LogicalNot ZIRKO_UNARY_BODY(t == 0)
#define ZIRKO_BODY_Fetch                                               \
  if constexpr (kHandsOut) {                                           \
    if (sp >= 1 && !IsMemoryCell(t)) ZIRKO_HAND_OUT(Handed::PortRead); \
    ZIRKO_UNARY_BODY(MemoryCell(t, cells))                             \
  } else                                                               \
    ZIRKO_UNARY_BODY(IsMemoryCell(t) ? MemoryCell(t, cells) : ReadPort(op, sp, t))
  ZIRKO_UNARY(Complement, ~t)
  ZIRKO_UNARY(Sqrt, SquareRoot(op, sp, t))
  ZIRKO_UNARY(Random, RandomValue(t))
  ZIRKO_UNARY(Segment, kDataSegment)
#undef ZIRKO_UNARY
op_Sign:
  ZIRKO_BODY_Sign ZIRKO_NEXT;
op_LogicalNot:
  ZIRKO_BODY_LogicalNot ZIRKO_NEXT;
op_Fetch:
  ZIRKO_BODY_Fetch ZIRKO_NEXT;
op_PassParam:
  if (sp < 1) Fail(op, sp, kNoTopCell);
  if (pp >= kPStackSize) Fail(op, sp, kParamFull);
  ps[++pp] = t;
  Pp = int(pp);
  ZIRKO_NEXT;
op_TakeParam:
  if (sp < 1) Fail(op, sp, kNoTopCell);
  if (pp < 1) Fail(op, sp, kParamEmpty);
  st[sp] = t = ps[pp--];
  Pp = int(pp);
  ZIRKO_NEXT;
op_Indirect : {
  // The operator runs as if it stood here; the next operation is the one after this.
  if (sp < 1) Fail(op, sp, kNoTopCell);
  uint8_t b = uint8_t(t);
  t = st[--sp];  // Stack[0] when the stack is now empty: t is then not read
  goto* kCode[OperatorOp[b]];
}
#define ZIRKO_BODY_NewLit                           \
  {                                                 \
    if (sp >= kStackSize) Fail(op, sp, kStackFull); \
    st[++sp] = t = op->Literal();                   \
  }
op_NewLit:
  ZIRKO_BODY_NewLit ZIRKO_NEXT;
op_LitCell:
  if (sp < 1) Fail(op, sp, kNoTopCell);
  st[sp] = t = MemoryCell(op->Cell(), cells);
  ZIRKO_NEXT;
#define ZIRKO_BODY_NewCellValue                     \
  {                                                 \
    if (sp >= kStackSize) Fail(op, sp, kStackFull); \
    st[++sp] = t = MemoryCell(op->Cell(), cells);   \
  }
op_NewCellValue:
  ZIRKO_BODY_NewCellValue ZIRKO_NEXT;
// The fused forms; each also runs as the first of a pair, so its body has a name.
#define ZIRKO_FUSED(operand, expr)                  \
  {                                                 \
    if (sp >= kStackSize) Fail(op, sp, kStackFull); \
    if (sp < 1) Fail(op, sp, kNoTopCell);           \
    Value v = operand, u = t;                       \
    st[sp + 1] = v;                                 \
    st[sp] = t = Value(expr);                       \
  }
#define ZIRKO_BODY_AddLit ZIRKO_FUSED(op->Literal(), u + v)
#define ZIRKO_BODY_SubLit ZIRKO_FUSED(op->Literal(), u - v)
#define ZIRKO_BODY_MulLit ZIRKO_FUSED(op->Literal(), u* v)
#define ZIRKO_BODY_DivLit ZIRKO_FUSED(op->Literal(), Quotient(op, sp, u, v))
#define ZIRKO_BODY_RemLit ZIRKO_FUSED(op->Literal(), Remainder(op, sp, u, v))
#define ZIRKO_BODY_AddCell ZIRKO_FUSED(MemoryCell(op->Cell(), cells), u + v)
#define ZIRKO_BODY_SubCell ZIRKO_FUSED(MemoryCell(op->Cell(), cells), u - v)
#define ZIRKO_BODY_MulCell ZIRKO_FUSED(MemoryCell(op->Cell(), cells), u* v)
#define ZIRKO_BODY_SubLitNot ZIRKO_FUSED(op->Literal(), u == v)
#define ZIRKO_BODY_SubLitSign ZIRKO_FUSED(op->Literal(), (Value(u - v) > 0) - (Value(u - v) < 0))
#define ZIRKO_CELL_FUSED(operand, expr)                   \
  {                                                       \
    Value u = MemoryCell(op->Cell(), cells), v = operand; \
    sp = 1;                                               \
    st[2] = v;                                            \
    st[1] = t = Value(expr);                              \
  }
#define ZIRKO_BODY_CellAddLit ZIRKO_CELL_FUSED(op->Literal2(), u + v)
#define ZIRKO_BODY_CellSubLit ZIRKO_CELL_FUSED(op->Literal2(), u - v)
#define ZIRKO_BODY_CellMulLit ZIRKO_CELL_FUSED(op->Literal2(), u* v)
#define ZIRKO_BODY_CellDivLit ZIRKO_CELL_FUSED(op->Literal2(), Quotient(op, sp, u, v))
#define ZIRKO_BODY_CellRemLit ZIRKO_CELL_FUSED(op->Literal2(), Remainder(op, sp, u, v))
#define ZIRKO_BODY_CellAddCell ZIRKO_CELL_FUSED(MemoryCell(op->Cell2(), cells), u + v)
#define ZIRKO_BODY_CellSubCell ZIRKO_CELL_FUSED(MemoryCell(op->Cell2(), cells), u - v)
#define ZIRKO_BODY_CellMulCell ZIRKO_CELL_FUSED(MemoryCell(op->Cell2(), cells), u* v)
#define ZIRKO_BODY_CellSubLitNot ZIRKO_CELL_FUSED(op->Literal2(), u == v)
#define ZIRKO_BODY_CellSubLitSign ZIRKO_CELL_FUSED(op->Literal2(), (Value(u - v) > 0) - (Value(u - v) < 0))
#define ZIRKO_SINGLE(name) op_##name : ZIRKO_BODY_##name ZIRKO_NEXT;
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
#define ZIRKO_BODY_BeginLit    \
  {                            \
    sp = 1;                    \
    st[1] = t = op->Literal(); \
  }
#define ZIRKO_BODY_BeginCell                   \
  {                                            \
    sp = 1;                                    \
    st[1] = t = MemoryCell(op->Cell(), cells); \
  }
#define ZIRKO_BODY_BeginTake     \
  {                              \
    sp = 1;                      \
    if (pp < 1) {                \
      st[1] = 0;                 \
      Fail(op, sp, kParamEmpty); \
    }                            \
    st[1] = t = ps[pp--];        \
    Pp = int(pp);                \
  }
#define ZIRKO_BODY_AddTake                          \
  {                                                 \
    if (sp >= kStackSize) Fail(op, sp, kStackFull); \
    if (sp < 1) Fail(op, sp, kNoTopCell);           \
    if (pp < 1) {                                   \
      st[sp + 1] = 0;                               \
      Fail(op, sp, kParamEmpty);                    \
    }                                               \
    Value v = ps[pp--];                             \
    Pp = int(pp);                                   \
    st[sp + 1] = v;                                 \
    st[sp] = t = Value(t + v);                      \
  }
#define ZIRKO_BODY_Address                   \
  {                                          \
    if (sp < 1) Fail(op, sp, kAddressEmpty); \
    address = t;                             \
  }
  ZIRKO_SINGLE(BeginLit)
  ZIRKO_SINGLE(BeginCell)
  ZIRKO_SINGLE(BeginTake)
  ZIRKO_SINGLE(AddTake)
  ZIRKO_SINGLE(Address)
#undef ZIRKO_SINGLE
op_Cond:
  if (sp < 1) Fail(op, sp, kConditionEmpty);
  holds = t == 0;
  ZIRKO_NEXT;
op_SkipArgs:
  if (!holds) op += op->Skip();
  ZIRKO_NEXT;
op_PushArgs:
  if (pp + sp > kPStackSize) AtStatement(op);  // PushValues fails
  PushValues(sp);
  pp = Pp;
  ZIRKO_NEXT;
op_StoreAt:
  address = op->Address();
  // on as Store
// The statements that end pairs: their bodies have names too, and a pair runs its own
// copy, so that each pair's way on to the next line is a jump of its own, which the
// processor predicts apart from the others'.
#define ZIRKO_DO_Store                                      \
  if (sp == 1 && IsMemoryCell(address))                     \
    SetMemoryCell(address, t, cells); /* the common case */ \
  else if (sp == 1 && address == 2)                         \
    ConsoleWriteNumberLine(t); /* the number port */        \
  else                                                      \
    StoreValues(address, sp);                               \
  ZIRKO_STATEMENT_ENDS(op->At());
#define ZIRKO_DO_StoreLit                  \
  if (sp < 1) Fail(op, sp, kAddressEmpty); \
  address = t;                             \
  sp = 1;                                  \
  st[1] = t = op->Literal();               \
  if (IsMemoryCell(address))               \
    SetMemoryCell(address, t, cells);      \
  else                                     \
    StoreValues(address, 1);               \
  ZIRKO_STATEMENT_ENDS(op->At());
#define ZIRKO_DO_StoreCell             \
  SetMemoryCell(op->Cell(), t, cells); \
  ZIRKO_STATEMENT_ENDS(op->At());
#define ZIRKO_DO_PushOne                                \
  if (pp < kPStackSize) {                               \
    ps[++pp] = t;                                       \
    Pp = int(pp);                                       \
  } else {                                              \
    AtStatement(op);                                    \
    PushValues(1); /* fails as a push of a list does */ \
  }                                                     \
  ZIRKO_STATEMENT_ENDS(op->At());
#define ZIRKO_DO_SaveCells                                                            \
  {                                                                                   \
    auto listed = [op, sp](int j) { return ListedCell(op, sp, j); };                  \
    if (!SaveCells<true>(level, sp, op->At(), listed, cells, ret)) ControlFullAt(op); \
  }                                                                                   \
  ZIRKO_STATEMENT_ENDS(op->At());
// Unless the condition holds, on from the other way.
#define ZIRKO_UNLESS_HOLDS_NEXT              \
  if (sp < 1) Fail(op, sp, kConditionEmpty); \
  if (t != 0) {                              \
    op = OtherWay(op);                       \
    ZIRKO_STATEMENT_ENDS(op->At());          \
  }
#define ZIRKO_DO_CondJump \
  ZIRKO_UNLESS_HOLDS_NEXT \
  ZIRKO_TRANSFER_ENDS(op->At());
#define ZIRKO_DO_CondCall \
  ZIRKO_UNLESS_HOLDS_NEXT \
  ZIRKO_CALL();           \
  ZIRKO_TRANSFER_ENDS(op->At());
op_Store:
  ZIRKO_DO_Store op_StoreTake : sp = 1;
  if (pp < 1) {
    st[1] = 0;
    Fail(op, sp, kParamEmpty);
  }
  st[1] = t = ps[pp--];
  Pp = int(pp);
  SetMemoryCell(op->Cell(), t, cells);
  ZIRKO_STATEMENT_ENDS(op->At());
op_StoreLit:
  ZIRKO_DO_StoreLit op_StoreCell : ZIRKO_DO_StoreCell op_PushOne : ZIRKO_DO_PushOne op_Push
      : if (sp == 1 && pp < kPStackSize) {  // the common case, without a call
    ps[++pp] = t;
    Pp = int(pp);
  }
  else {
    if (pp + sp > kPStackSize) AtStatement(op);  // PushValues fails
    PushValues(sp);
    pp = Pp;
  }
  ZIRKO_STATEMENT_ENDS(op->At());
op_Move:
  AtStatement(op);
  MoveBytes();
  ZIRKO_STATEMENT_ENDS(op->At());
op_Save:
  if (!SaveCells(level, sp, op->At())) {
    if constexpr (kHandsOut)
      ZIRKO_HAND_OUT(Handed::Save);
    else {
      AtStatement(op);
      SaveCellsSlowly(sp, op->At());
      level = Level;
    }
  }
  ZIRKO_STATEMENT_ENDS(op->At());
op_SaveCells:
  ZIRKO_DO_SaveCells op_Next : ZIRKO_STATEMENT_ENDS(op->At());
op_CondJump:
  ZIRKO_DO_CondJump op_JumpIf : if (!holds) {
    op = OtherWay(op);
    goto op_Next;
  }
  ZIRKO_TRANSFER_ENDS(op->At());
op_Jump:
  ZIRKO_STATEMENT_ENDS(op->At());
op_CondCall:
  ZIRKO_DO_CondCall op_CallIf : if (!holds) {
    op = OtherWay(op);
    goto op_Next;
  }
  ZIRKO_CALL();
  ZIRKO_TRANSFER_ENDS(op->At());
op_Call:
  ZIRKO_CALL();
  ZIRKO_TRANSFER_ENDS(op->At());
op_Return:
  if (!ReturnFromCall(level, cells, ret)) {
    if constexpr (kHandsOut)
      ZIRKO_HAND_OUT(Handed::Return);
    else {
      AtStatement(op);
      ReturnSlowly();
      level = Level;
    }
  }
  if (ReturnPlaceNoted(level, ret[level])) {  // back to the noted call
    if (--count == 0 || ZIRKO_STOPS_BEFORE(ret[level])) {
      Sp = sp;
      return 0;
    }
    op = NotedReturnWay(level);
    goto* kCode[op->code];
  }
  goto from_position;
op_ScanCall:
  ret[level] = op->At();
  if constexpr (kHandsOut)
    ZIRKO_HAND_OUT(Handed::ScanCall);
  else {
    AtStatement(op);
    ScanCall();
    sp = Sp;
    level = Level;
    pp = Pp;
  }
  goto from_position;
op_Print:
  ret[level] = op->At();
  DoPrint();
  goto from_position;
op_ServiceNumber:
  address = st[1];
  ZIRKO_NEXT;
op_ServiceNumberLit:
  address = op->Literal();
  ZIRKO_NEXT;
op_Service:
  ret[level] = op->At();
  Sp = int(sp);
  CurrentStatement = (op - op->Back())->At();  // the line's start, for a run-time error
  if constexpr (kHandsOut)
    ZIRKO_HAND_OUT(Handed::Service);
  else
    CarryOutService(address);
  ZIRKO_STATEMENT_ENDS(op->At());
// The byte services: within the slot's block nothing can fail or wait, so nothing outside
// the loop needs the current position, Sp or the running line.
#define ZIRKO_DO_ServiceReadByte                      \
  if (!ReadByteInBlock(st[1], st[2], st[3], cells)) { \
    address = 12;                                     \
    goto op_Service;                                  \
  }                                                   \
  ZIRKO_STATEMENT_ENDS(op->At())
#define ZIRKO_DO_ServiceWriteByte        \
  if (!WriteByteInBlock(st[1], st[2])) { \
    address = 11;                        \
    goto op_Service;                     \
  }                                      \
  ZIRKO_STATEMENT_ENDS(op->At())
op_ServiceReadByte:
  ZIRKO_DO_ServiceReadByte;
op_ServiceWriteByte:
  ZIRKO_DO_ServiceWriteByte;
op_EndMark:
  if constexpr (kHandsOut)
    ZIRKO_HAND_OUT(Handed::EndMark);
  else
    EndOfProgram();
op_Link:  // reached only through itself, on its first use
  op = FollowLink(op);
  goto* kCode[op->code];
op_Follow:  // ZIRKO_FOLLOW from a link whose then is kThenFollow, at op - kAheadToNextDecoded
  op = LineAfter(op - kAheadToNextDecoded);
  goto* kCode[op->code];
op_Line:
  std::abort();  // data, never run

// The pairs: the first's body, then on to the operation after it without the table: a
// statement's own copy, or a jump to an operation or pair.
#define ZIRKO_THEN_Store ZIRKO_DO_Store
#define ZIRKO_THEN_StoreLit ZIRKO_DO_StoreLit
#define ZIRKO_THEN_StoreCell ZIRKO_DO_StoreCell
#define ZIRKO_THEN_PushOne ZIRKO_DO_PushOne
#define ZIRKO_THEN_SaveCells ZIRKO_DO_SaveCells
#define ZIRKO_THEN_CondJump ZIRKO_DO_CondJump
#define ZIRKO_THEN_CondCall ZIRKO_DO_CondCall
#define ZIRKO_THEN_ServiceReadByte ZIRKO_DO_ServiceReadByte;
#define ZIRKO_THEN_ServiceWriteByte ZIRKO_DO_ServiceWriteByte;
#define ZIRKO_THEN_NewLit_ServiceReadByte \
  ZIRKO_BODY_NewLit++ op;                 \
  ZIRKO_THEN_ServiceReadByte
#define ZIRKO_THEN_NewLit_NewLit_ServiceReadByte \
  ZIRKO_BODY_NewLit++ op;                        \
  ZIRKO_THEN_NewLit_ServiceReadByte
#define ZIRKO_THEN_NewLit_ServiceWriteByte \
  ZIRKO_BODY_NewLit++ op;                  \
  ZIRKO_THEN_ServiceWriteByte
#define ZIRKO_THEN_LogicalNot_CondJump \
  ZIRKO_BODY_LogicalNot++ op;          \
  ZIRKO_THEN_CondJump
#define ZIRKO_THEN_DivLit goto op_DivLit;
#define ZIRKO_THEN_RemLit goto op_RemLit;
#define ZIRKO_THEN_Address goto op_Address;
#define ZIRKO_THEN_NewLit_SaveCells \
  ZIRKO_BODY_NewLit++ op;           \
  ZIRKO_THEN_SaveCells
#define ZIRKO_THEN_AddLit_CondJump \
  ZIRKO_BODY_AddLit++ op;          \
  ZIRKO_THEN_CondJump
#define ZIRKO_THEN_SubLit_CondJump \
  ZIRKO_BODY_SubLit++ op;          \
  ZIRKO_THEN_CondJump
#define ZIRKO_THEN_AddTake_PushOne \
  ZIRKO_BODY_AddTake++ op;         \
  ZIRKO_THEN_PushOne
#define ZIRKO_THEN_SubLitNot_CondJump \
  ZIRKO_BODY_SubLitNot++ op;          \
  ZIRKO_THEN_CondJump
#define ZIRKO_THEN_Sign_SubLitNot_CondJump \
  ZIRKO_BODY_Sign++ op;                    \
  ZIRKO_THEN_SubLitNot_CondJump
#define ZIRKO_THEN_Fetch_Store \
  ZIRKO_BODY_Fetch++ op;       \
  ZIRKO_THEN_Store
#define ZIRKO_THEN_CellAddLit_Fetch_Store \
  ZIRKO_BODY_CellAddLit++ op;             \
  ZIRKO_THEN_Fetch_Store
#define ZIRKO_PAIR(first, then)                  \
  op_##first##_##then : ZIRKO_BODY_##first++ op; \
  ZIRKO_THEN_##then
  ZIRKO_PAIRED_OPS(ZIRKO_PAIR)
#undef ZIRKO_PAIR

// Lines that follow these need not reload t: each expression of a line starts with a
// Begin, and statements without one never read t.
from_position : {  // the statement has left the current position; the next line follows
  if (--count == 0 || ZIRKO_STOPS_BEFORE(ret[level])) {
    Sp = sp;
    return 0;
  }
  CurrentStatement = NextLineStart(ret[level]);  // should decoding fail
  op = LinePool() + DecodedLine(CurrentStatement);
  ZIRKO_NEXT;
}

#undef ZIRKO_CALL
#undef ZIRKO_HAND_OUT
#undef ZIRKO_TRANSFER_ENDS
#undef ZIRKO_STATEMENT_ENDS
#undef ZIRKO_STOPS_BEFORE
#undef ZIRKO_FOLLOW
#undef ZIRKO_NEXT
}

// Runs Execute from op and, in the web build, carries out what it hands out: a port read
// goes on at the operation after it, anything else ends its statement with the current
// position where the loop would have left it, and the lines go on after that.
template <bool kStops>
CodePos Run(const DecodedOp* op, int sp, int count) {
  if constexpr (!kHandsOut) {
    return Execute<kStops>(op, sp, count);
  } else {
    Value address = 0;
    for (;;) {
      handed = {Handed::None, nullptr, 0, 0, address};
      CodePos end = Execute<kStops>(op, sp, count);
      HandedOut h = handed;
      if (h.what == Handed::None) return end;
      op = h.op;
      sp = h.sp;
      count = h.count;
      address = h.address;
      switch (h.what) {
        case Handed::PortRead:
          Stack[sp] = ReadPort(op, sp, Stack[sp]);
          ++op;
          continue;
        case Handed::Service:
          CarryOutService(address);
          Ret[Level] = op->At();
          break;
        case Handed::Save:
          AtStatement(op);
          SaveCellsSlowly(sp, op->At());
          Ret[Level] = op->At();
          break;
        case Handed::Return:
          AtStatement(op);
          ReturnSlowly();
          break;
        case Handed::ScanCall:
          AtStatement(op);
          ScanCall();
          sp = Sp;
          break;
        case Handed::EndMark: EndOfProgram();
        case Handed::None: break;
      }
      if (--count == 0 || (kStops && debugStops[NextLineStart(Ret[Level])])) {
        Sp = sp;
        return 0;
      }
      CurrentStatement = NextLineStart(Ret[Level]);  // should decoding fail
      op = LinePool() + DecodedLine(CurrentStatement) + 1;
    }
  }
}

}  // namespace

void RunLines(int count) {
  int32_t line = DecodedLine(Ret[Level]);
  Run<false>(LinePool() + line + 1, Sp, count);
}

void RunLinesUntil(int count, const uint8_t* stops) {
  int32_t line = DecodedLine(Ret[Level]);
  debugStops = stops;
  Run<true>(LinePool() + line + 1, Sp, count);
}

void RunStatement(LineKind kind) {
  int32_t line = DecodedLine(Ret[Level], kind);
  Run<false>(LinePool() + line + 1, Sp, 1);
}

CodePos RunExpression(const DecodedOp* ops, int sp) { return Run<false>(ops, sp, 1); }
