// The executor's loop, in both of its forms: the one that carries out every operation itself
// (the native build's) and the one that hands the operations that can wait out to its caller
// (the web build's). executor.cpp runs the build's own; the tests and the fuzzer also run the
// other (tests/unit/hand_out_loop.cpp), so that both are held to the same results.
#pragma once
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "image/code_image.h"
#include "interp/byte_files.h"
#include "interp/code_cache.h"
#include "interp/control_transfer.h"
#include "interp/data_cells.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"
#include "interp/memory_cells.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "machine/console.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/real_memory.h"

namespace executor_detail {

// The loop does not keep CurrentStatement, which only the run-time errors read: before
// anything that may fail it is set to the start of the running line, the position in
// the head of the line that the operation op belongs to. An expression evaluated on its
// own (from the expression pool) leaves what its statement's handler set.
[[gnu::cold, gnu::noinline]] inline void AtStatement(const DecodedOp* op) {
  const DecodedOp* pool = LinePool();
  if (op < pool || op >= LinePoolEnd()) return;
  while (op > pool && op->code != kOpLine) --op;
  CurrentStatement = op->At();
}
// Before anything outside the loop that can fail or wait (and with it let the debugger look
// at the machine): the loop's top index sp written back and the running line named.
[[gnu::cold, gnu::noinline]] inline void Protect(const DecodedOp* op, std::ptrdiff_t sp) {
  Sp = int(sp);
  AtStatement(op);
}

// The run-time errors the loop itself finds, each named at the running line. why is the
// message id, translated when the error happens; one with a count (a stack's size) has its
// plural as well.
struct Failure {
  RunError error;
  const char* why;
  const char* whyMany = nullptr;
  int count = 0;
};
// What a failure says after the error's meaning, in the reader's language.
inline std::string FailureText(const Failure& failure) {
  if (!failure.why) return {};  // the meaning says it all
  if (failure.whyMany)
    return Format(TranslatedPlural(failure.why, failure.whyMany, unsigned(failure.count)), failure.count);
  return _(failure.why);
}
const Failure kNoTopCell{RunError::StackUnderflow,
                         N_("evaluation stack: an operator needs a cell below the bottom of the stack")};
const Failure kStackFull{
    RunError::StackOverflow,
    N_PLURAL("evaluation stack: a new cell beyond its %d cell", "evaluation stack: a new cell beyond its %d cells"),
    kStackSize};
const Failure kParamFull{
    RunError::StackOverflow,
    N_PLURAL("parameter stack: a push beyond its %d entry", "parameter stack: a push beyond its %d entries"),
    kPStackSize};
const Failure kParamEmpty{RunError::StackUnderflow, N_("parameter stack: a take with the stack below its first entry")};
const Failure kDivideByZero{RunError::DivisionByZero, N_("division by zero")};
const Failure kDivideOverflow{RunError::DivisionByZero, N_("-32768 divided by -1")};
const Failure kNegativeRoot{RunError::NegativeRoot, nullptr};
const Failure kAddressEmpty{RunError::StackUnderflow, N_("evaluation stack: the store address list ends empty")};
const Failure kConditionEmpty{RunError::StackUnderflow, N_("evaluation stack: the jump condition ends empty")};

// sp: the loop's top index, so that a look at the failing statement (the debugger's) sees
// the stack as the operation found it.
[[noreturn, gnu::cold, gnu::noinline]] inline void Fail(const DecodedOp* op, std::ptrdiff_t sp,
                                                        const Failure& failure) {
  Protect(op, sp);
  RunTimeError(failure.error, FailureText(failure));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void ControlFullAt(const DecodedOp* op, std::ptrdiff_t sp) {
  Protect(op, sp);
  ControlFull();
}
// A port read may fail (a number typed that does not convert), and the debugger may stop
// in its wait.
[[gnu::noinline]] inline Value ReadPort(const DecodedOp* op, std::ptrdiff_t sp, Value address) {
  Protect(op, sp);
  return ReadCell(address);
}

// A division that fails: sp is the top index once the operands are taken, the right one
// still in the cell above (the sum is made here, off the operation's own path).
[[noreturn, gnu::cold, gnu::noinline]] inline void DivisionFails(const DecodedOp* op, std::ptrdiff_t sp, Value t) {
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
[[gnu::noinline]] inline const DecodedOp* FollowLink(const DecodedOp* link) {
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
enum class Handed : uint8_t { None, PortRead, Service, Save, Return, ScanCall, EndMark };
// What the loop handed out, at op, with its locals; address (a store's, or the service's
// number) also comes back in after a port read. The condition need not: the reads between
// a condition and the call it decides are in the arguments, which run only when it holds.
struct HandedOut {
  Handed what = Handed::None;
  const DecodedOp* op = nullptr;
  int sp = 0;
  int count = 0;
  Value address = 0;
};
inline HandedOut handed;

// The operations that end their statement: their b slot holds where it ends (an
// expression's End also, which never ends a pair).
constexpr bool EndsStatement(DecodedOpCode code) {
  constexpr bool kEnds[] = {
#define ZIRKO_OP_ENDS(name, byte1, byte2, stack, a, b, ...) std::string_view(#b) == "At",
      ZIRKO_DECODED_OPS(ZIRKO_OP_ENDS)
#undef ZIRKO_OP_ENDS
  };
  return kEnds[code];
}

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
// The bodies are macros. As lambdas that take the loop's locals by reference, always
// inlined, they cost the native loop nothing (once no lambda calls another that captures
// them; then GCC keeps sp, t and op in memory, a quarter more instructions), but the web
// build's calls and returns ran a quarter slower.
//
// The debugger's copy (kStops) also returns when the next line is one that stops marks
// (a breakpoint's), so that a run between breakpoints keeps to this loop; the ordinary
// copy has no such test. The web build's (kHandsOut) returns with handed set where an
// operation can wait.
template <bool kStops, bool kHandsOut>
#if defined(__GNUC__) && !defined(__clang__)
// Each operation keeps its own dispatch jump: merging the identical ones would share
// one jump's prediction among them.
[[gnu::optimize("no-crossjumping", "no-tree-vectorize")]]
#endif
CodePos
Execute(const DecodedOp* op, int top, int count, [[maybe_unused]] const uint8_t* stops) {
  // Each code's place: the operations', the pairs', then op_Follow's at kThenFollow.
#define ZIRKO_OP_LABEL(name, ...) &&ZIRKO_PASTE(op_, name),
#define ZIRKO_PAIR_LABEL(...) ZIRKO_OP_LABEL(ZIRKO_PAIR_NAME(__VA_ARGS__))
  static const void* const kCode[] = {
    ZIRKO_DECODED_OPS(ZIRKO_OP_LABEL) ZIRKO_PAIRED_OPS(ZIRKO_PAIR_LABEL) ZIRKO_OP_LABEL(Follow)
  };
#undef ZIRKO_PAIR_LABEL
#undef ZIRKO_OP_LABEL
  static_assert(std::size(kCode) == kThenFollow + 1);
  // The arrays' bases in registers: in a position-independent program each access to a
  // global array at a varying index forms its address first, which the empty asm
  // statement spares by hiding that these are constants.
  Value* st = Stack;
  uint8_t* cells = kCells;
  int32_t* ret = Ret;
  Value* ps = PStack;
  asm("" : "+r"(st), "+r"(cells), "+r"(ret), "+r"(ps));
  std::ptrdiff_t sp = top;  // pointer-wide: indexes st without widening each time
  // Level and Pp: written through to the globals at each change, read again after
  // anything outside the loop that may change them.
  std::ptrdiff_t level = Level;
  std::ptrdiff_t pp = Pp;
  Value t = sp >= 1 && sp <= kStackSize ? st[sp] : 0;
  volatile Value address = kHandsOut ? handed.address : 0;
  volatile bool holds = true;

#define ZIRKO_NEXT goto* kCode[(++op)->code]
// Between two statements of the loop no one looks at the current position or Sp, so
// they are written when the loop returns, and before the calls that read them. The loop
// returns before the line after at when count statements are done or that line has a stop.
#define ZIRKO_RETURN_IF_DONE(at)                              \
  if (--count == 0 || (kStops && stops[NextLineStart(at)])) { \
    ret[level] = (at);                                        \
    Sp = int(sp);                                             \
    return 0;                                                 \
  }
// The statement ends with the current position on at; the link after it leads on. Lines
// are mostly decoded in the order they first run, so a link usually leads to the line
// decoded just after it: its then holds that line's first code, and the way on needs
// neither its ahead nor a test (the next operation's place is known without waiting for
// the link to be read). Any other link's then, kThenFollow, leads to op_Follow, which
// reads the ahead (from op + kAheadToNextDecoded, where op_Follow finds the link again).
#define ZIRKO_STATEMENT_ENDS(at) \
  {                              \
    ZIRKO_RETURN_IF_DONE(at);    \
    op = LinkOf(op);             \
    uint8_t then = op->then;     \
    op += kAheadToNextDecoded;   \
    goto* kCode[then];           \
  }
// The same for a jump or call taken, whose link a second way on follows (OtherWay): no
// line is decoded just after it, so it goes straight to the line it leads to.
#define ZIRKO_TRANSFER_ENDS(at) \
  {                             \
    ZIRKO_RETURN_IF_DONE(at);   \
    op = LineAfter(LinkOf(op)); \
    goto* kCode[op->code];      \
  }
// To Run, with the loop's state (the web build's loop).
#define ZIRKO_HAND_OUT(kind)                      \
  {                                               \
    handed = {kind, op, int(sp), count, address}; \
    return 0;                                     \
  }
// A call to its target also notes where its return goes on, in the cache of return
// sites.
#define ZIRKO_CALL()                                                           \
  {                                                                            \
    NoteReturnPlace(level, CallSite(op), ReturnWay(op));                       \
    if (!EnterCall(level, CallSite(op), op->At(), ret)) ControlFullAt(op, sp); \
  }

// The bodies of the operations that run as the parts of pairs: ZIRKO_BODY(name) runs
// name's. A value's body goes on in its line (ZIRKO_OP(name) then runs the next
// operation); a statement's ends with its own way on to the next line.
#define ZIRKO_BODY(name) ZIRKO_BODY_##name
#define ZIRKO_OP(name)          \
  op_##name : ZIRKO_BODY(name); \
  ZIRKO_NEXT;
#define ZIRKO_NEW_CELL(value)                       \
  {                                                 \
    if (sp >= kStackSize) Fail(op, sp, kStackFull); \
    st[++sp] = t = (value);                         \
  }
#define ZIRKO_UNARY(expr)                 \
  {                                       \
    if (sp < 1) Fail(op, sp, kNoTopCell); \
    st[sp] = t = Value(expr);             \
  }
// The fused forms: the operand as a new cell, then the operator on the two.
#define ZIRKO_FUSED(operand, expr)                  \
  {                                                 \
    if (sp >= kStackSize) Fail(op, sp, kStackFull); \
    if (sp < 1) Fail(op, sp, kNoTopCell);           \
    Value v = operand, u = t;                       \
    st[sp + 1] = v;                                 \
    st[sp] = t = Value(expr);                       \
  }
// The cell forms: an expression's first cell the operation's cell, then the fused form.
#define ZIRKO_CELL_FUSED(operand, expr)                   \
  {                                                       \
    Value u = MemoryCell(op->Cell(), cells), v = operand; \
    sp = 1;                                               \
    st[2] = v;                                            \
    st[1] = t = Value(expr);                              \
  }
#define ZIRKO_BEGIN(value) \
  {                        \
    sp = 1;                \
    st[1] = t = (value);   \
  }
#define ZIRKO_BODY_NewLit ZIRKO_NEW_CELL(op->Literal())
#define ZIRKO_BODY_NewCellValue ZIRKO_NEW_CELL(MemoryCell(op->Cell(), cells))
#define ZIRKO_BODY_Sign ZIRKO_UNARY((t > 0) - (t < 0))
#define ZIRKO_BODY_LogicalNot ZIRKO_UNARY(t == 0)
#define ZIRKO_BODY_Fetch                                               \
  if constexpr (kHandsOut) {                                           \
    if (sp >= 1 && !IsMemoryCell(t)) ZIRKO_HAND_OUT(Handed::PortRead); \
    ZIRKO_UNARY(MemoryCell(t, cells))                                  \
  } else                                                               \
    ZIRKO_UNARY(IsMemoryCell(t) ? MemoryCell(t, cells) : ReadPort(op, sp, t))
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
#define ZIRKO_BODY_BeginLit ZIRKO_BEGIN(op->Literal())
#define ZIRKO_BODY_BeginCell ZIRKO_BEGIN(MemoryCell(op->Cell(), cells))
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
// The statements': a pair that ends with one runs its own copy, so that each pair's way on
// to the next line is a jump of its own, which the processor predicts apart from the
// others'.
#define ZIRKO_BODY_Store                                      \
  {                                                           \
    if (sp == 1 && IsMemoryCell(address))                     \
      SetMemoryCell(address, t, cells); /* the common case */ \
    else if (sp == 1 && address == 2)                         \
      ConsoleWriteNumberLine(t); /* the number port */        \
    else                                                      \
      StoreValues(address, sp);                               \
    ZIRKO_STATEMENT_ENDS(op->At());                           \
  }
#define ZIRKO_BODY_StoreLit             \
  {                                     \
    ZIRKO_BODY_Address;                 \
    ZIRKO_BODY_BeginLit;                \
    if (IsMemoryCell(address))          \
      SetMemoryCell(address, t, cells); \
    else                                \
      StoreValues(address, 1);          \
    ZIRKO_STATEMENT_ENDS(op->At());     \
  }
#define ZIRKO_BODY_StoreCell             \
  {                                      \
    SetMemoryCell(op->Cell(), t, cells); \
    ZIRKO_STATEMENT_ENDS(op->At());      \
  }
#define ZIRKO_BODY_PushOne                                \
  {                                                       \
    if (pp < kPStackSize) {                               \
      ps[++pp] = t;                                       \
      Pp = int(pp);                                       \
    } else {                                              \
      Protect(op, sp);                                    \
      PushValues(1); /* fails as a push of a list does */ \
    }                                                     \
    ZIRKO_STATEMENT_ENDS(op->At());                       \
  }
#define ZIRKO_BODY_SaveCells                                                              \
  {                                                                                       \
    auto listed = [op, sp](int j) { return ListedCell(op, sp, j); };                      \
    if (!SaveCells<true>(level, sp, op->At(), listed, cells, ret)) ControlFullAt(op, sp); \
    ZIRKO_STATEMENT_ENDS(op->At());                                                       \
  }
// Unless the condition holds, on from the other way.
#define ZIRKO_UNLESS_HOLDS(cond)    \
  if (!(cond)) {                    \
    op = OtherWay(op);              \
    ZIRKO_STATEMENT_ENDS(op->At()); \
  }
#define ZIRKO_BODY_CondJump                    \
  {                                            \
    if (sp < 1) Fail(op, sp, kConditionEmpty); \
    ZIRKO_UNLESS_HOLDS(t == 0);                \
    ZIRKO_TRANSFER_ENDS(op->At());             \
  }
#define ZIRKO_BODY_CondCall                    \
  {                                            \
    if (sp < 1) Fail(op, sp, kConditionEmpty); \
    ZIRKO_UNLESS_HOLDS(t == 0);                \
    ZIRKO_CALL();                              \
    ZIRKO_TRANSFER_ENDS(op->At());             \
  }
// The byte services: within the slot's block nothing can fail or wait, so nothing outside
// the loop needs the current position, Sp or the running line.
#define ZIRKO_BODY_ServiceReadByte                      \
  {                                                     \
    if (!ReadByteInBlock(st[1], st[2], st[3], cells)) { \
      address = 12;                                     \
      goto op_Service;                                  \
    }                                                   \
    ZIRKO_STATEMENT_ENDS(op->At());                     \
  }
#define ZIRKO_BODY_ServiceWriteByte        \
  {                                        \
    if (!WriteByteInBlock(st[1], st[2])) { \
      address = 11;                        \
      goto op_Service;                     \
    }                                      \
    ZIRKO_STATEMENT_ENDS(op->At());        \
  }
// A pair (ZIRKO_PAIRED_OPS): each part's body in turn, the way on the last one's.
#define ZIRKO_PAIR(...)                                                   \
  ZIRKO_PASTE(op_, ZIRKO_PAIR_NAME(__VA_ARGS__)) : {                      \
    ZIRKO_PASTE(ZIRKO_PARTS, ZIRKO_PARTS_COUNT(__VA_ARGS__))(__VA_ARGS__) \
  }
#define ZIRKO_PARTS2(a, b) \
  ZIRKO_BODY(a);           \
  ++op;                    \
  ZIRKO_LAST(b)
#define ZIRKO_PARTS3(a, ...) \
  ZIRKO_BODY(a);             \
  ++op;                      \
  ZIRKO_PARTS2(__VA_ARGS__)
#define ZIRKO_PARTS4(a, ...) \
  ZIRKO_BODY(a);             \
  ++op;                      \
  ZIRKO_PARTS3(__VA_ARGS__)
// A value that ends a pair goes on as the operation does on its own; a statement's body is
// copied, its way on to the next line a jump of its own.
#define ZIRKO_LAST(name)                    \
  if constexpr (EndsStatement(kOp##name)) { \
    ZIRKO_BODY(name);                       \
  } else {                                  \
    goto op_##name;                         \
  }

  goto* kCode[op->code];

op_None:
  ZIRKO_NEXT;
op_End:
  Sp = int(sp);
  return op->At();
op_Lit:
  ZIRKO_UNARY(op->Literal());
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
  ZIRKO_NEW_CELL(0);
  ZIRKO_NEXT;
#define ZIRKO_BINARY_OP(name, expr)       \
  op_##name : {                           \
    if (sp < 2) Fail(op, sp, kNoTopCell); \
    Value u = st[--sp];                   \
    st[sp] = t = Value(expr);             \
    ZIRKO_NEXT;                           \
  }
  ZIRKO_BINARY_OP(Add, u + t)
  ZIRKO_BINARY_OP(Sub, u - t)
  ZIRKO_BINARY_OP(Mul, u * t)
  ZIRKO_BINARY_OP(Div, Quotient(op, sp, u, t))
  ZIRKO_BINARY_OP(Rem, Remainder(op, sp, u, t))
  ZIRKO_BINARY_OP(Pow, IntPower(t, u))
  ZIRKO_BINARY_OP(And, u & t)
  ZIRKO_BINARY_OP(Or, u | t)
  ZIRKO_BINARY_OP(Xor, u ^ t)
#undef ZIRKO_BINARY_OP
op_Complement:
  ZIRKO_UNARY(~t);
  ZIRKO_NEXT;
op_Sqrt:
  ZIRKO_UNARY(SquareRoot(op, sp, t));
  ZIRKO_NEXT;
op_Random:
  ZIRKO_UNARY(RandomValue(t));
  ZIRKO_NEXT;
op_Segment:
  ZIRKO_UNARY(kDataSegment);
  ZIRKO_NEXT;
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
op_LitCell:
  ZIRKO_UNARY(MemoryCell(op->Cell(), cells));
  ZIRKO_NEXT;
op_Begin:
  ZIRKO_BEGIN(0);
  ZIRKO_NEXT;
  ZIRKO_OP(NewLit)
  ZIRKO_OP(NewCellValue)
  ZIRKO_OP(Sign)
  ZIRKO_OP(LogicalNot)
  ZIRKO_OP(Fetch)
  ZIRKO_OP(AddLit)
  ZIRKO_OP(SubLit)
  ZIRKO_OP(MulLit)
  ZIRKO_OP(DivLit)
  ZIRKO_OP(RemLit)
  ZIRKO_OP(AddCell)
  ZIRKO_OP(SubCell)
  ZIRKO_OP(MulCell)
  ZIRKO_OP(SubLitNot)
  ZIRKO_OP(SubLitSign)
  ZIRKO_OP(CellAddLit)
  ZIRKO_OP(CellSubLit)
  ZIRKO_OP(CellMulLit)
  ZIRKO_OP(CellDivLit)
  ZIRKO_OP(CellRemLit)
  ZIRKO_OP(CellAddCell)
  ZIRKO_OP(CellSubCell)
  ZIRKO_OP(CellMulCell)
  ZIRKO_OP(CellSubLitNot)
  ZIRKO_OP(CellSubLitSign)
  ZIRKO_OP(BeginLit)
  ZIRKO_OP(BeginCell)
  ZIRKO_OP(BeginTake)
  ZIRKO_OP(AddTake)
  ZIRKO_OP(Address)
op_Cond:
  if (sp < 1) Fail(op, sp, kConditionEmpty);
  holds = t == 0;
  ZIRKO_NEXT;
op_SkipArgs:
  if (!holds) op += op->Skip();
  ZIRKO_NEXT;
op_PushArgs:
  if (pp + sp > kPStackSize) Protect(op, sp);  // PushValues fails
  PushValues(sp);
  pp = Pp;
  ZIRKO_NEXT;
op_StoreAt:
  address = op->Address();
  // on as Store
  ZIRKO_OP(Store)
op_StoreTake:
  ZIRKO_BODY(BeginTake);
  SetMemoryCell(op->Cell(), t, cells);
  ZIRKO_STATEMENT_ENDS(op->At());
  ZIRKO_OP(StoreLit)
  ZIRKO_OP(StoreCell)
  ZIRKO_OP(PushOne)
op_Push:
  if (sp == 1 && pp < kPStackSize) {  // the common case, without a call
    ps[++pp] = t;
    Pp = int(pp);
  } else {
    if (pp + sp > kPStackSize) Protect(op, sp);  // PushValues fails
    PushValues(sp);
    pp = Pp;
  }
  ZIRKO_STATEMENT_ENDS(op->At());
op_Move:
  Protect(op, sp);
  MoveBytes();
  ZIRKO_STATEMENT_ENDS(op->At());
op_Save:
  if (!SaveCells(level, sp, op->At())) {
    if constexpr (kHandsOut) {
      ZIRKO_HAND_OUT(Handed::Save);
    } else {
      Protect(op, sp);
      SaveCellsSlowly(sp, op->At());
      level = Level;
    }
  }
  ZIRKO_STATEMENT_ENDS(op->At());
  ZIRKO_OP(SaveCells)
op_Next:
  ZIRKO_STATEMENT_ENDS(op->At());
  ZIRKO_OP(CondJump)
op_JumpIf:
  ZIRKO_UNLESS_HOLDS(holds);
  ZIRKO_TRANSFER_ENDS(op->At());
op_Jump:
  ZIRKO_STATEMENT_ENDS(op->At());
  ZIRKO_OP(CondCall)
op_CallIf:
  ZIRKO_UNLESS_HOLDS(holds);
  ZIRKO_CALL();
  ZIRKO_TRANSFER_ENDS(op->At());
op_Call:
  ZIRKO_CALL();
  ZIRKO_TRANSFER_ENDS(op->At());
op_Return:
  if (!ReturnFromCall(level, cells, ret)) {
    if constexpr (kHandsOut) {
      ZIRKO_HAND_OUT(Handed::Return);
    } else {
      Protect(op, sp);
      ReturnSlowly();
      level = Level;
    }
  }
  if (ReturnPlaceNoted(level, ret[level])) {  // back to the noted call
    ZIRKO_RETURN_IF_DONE(ret[level]);
    op = NotedReturnWay(level);
    goto* kCode[op->code];
  }
  goto from_position;
op_ScanCall:
  ret[level] = op->At();
  if constexpr (kHandsOut) {
    ZIRKO_HAND_OUT(Handed::ScanCall);
  } else {
    Protect(op, sp);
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
  Protect(op, sp);
  if constexpr (kHandsOut) {
    ZIRKO_HAND_OUT(Handed::Service);
  } else {
    CarryOutService(address);
  }
  ZIRKO_STATEMENT_ENDS(op->At());
  ZIRKO_OP(ServiceReadByte)
  ZIRKO_OP(ServiceWriteByte)
op_EndMark:
  if constexpr (kHandsOut) {
    ZIRKO_HAND_OUT(Handed::EndMark);
  } else {
    EndOfProgram();
  }
op_Link:  // reached only through itself, on its first use
  op = FollowLink(op);
  goto* kCode[op->code];
op_Follow:  // a link whose then is kThenFollow, at op - kAheadToNextDecoded
  op = LineAfter(op - kAheadToNextDecoded);
  goto* kCode[op->code];
op_Line:
  std::abort();  // data, never run

  ZIRKO_PAIRED_OPS(ZIRKO_PAIR)

// Lines that follow these need not reload t: each expression of a line starts with a
// Begin, and statements without one never read t.
from_position:  // the statement has left the current position; the next line follows
  ZIRKO_RETURN_IF_DONE(ret[level]);
  CurrentStatement = NextLineStart(ret[level]);  // should decoding fail
  op = LinePool() + DecodedLine(CurrentStatement);
  ZIRKO_NEXT;
}

// Runs Execute from op and, for the web build's loop, carries out what it hands out: a port
// read goes on at the operation after it, anything else ends its statement with the current
// position where the loop would have left it, and the lines go on after that.
template <bool kStops, bool kHandsOut>
CodePos Run(const DecodedOp* op, int sp, int count, const uint8_t* stops) {
  if constexpr (!kHandsOut) {
    return Execute<kStops, false>(op, sp, count, stops);
  } else {
    Value address = 0;
    for (;;) {
      handed = {Handed::None, nullptr, 0, 0, address};
      CodePos end = Execute<kStops, true>(op, sp, count, stops);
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
          Protect(op, sp);
          SaveCellsSlowly(sp, op->At());
          Ret[Level] = op->At();
          break;
        case Handed::Return:
          Protect(op, sp);
          ReturnSlowly();
          break;
        case Handed::ScanCall:
          Protect(op, sp);
          ScanCall();
          sp = Sp;
          break;
        case Handed::EndMark: EndOfProgram();
        case Handed::None: break;
      }
      if (--count == 0 || (kStops && stops[NextLineStart(Ret[Level])])) {
        Sp = sp;
        return 0;
      }
      CurrentStatement = NextLineStart(Ret[Level]);  // should decoding fail
      op = LinePool() + DecodedLine(CurrentStatement) + 1;
    }
  }
}

}  // namespace executor_detail
