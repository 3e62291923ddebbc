// Decoded forms of the code image. The image does not change once a run has begun, so
// each line is decoded once, on first use and keyed by its start position, into a short
// list of operations that the executor (executor.h) runs: the operations of its
// expressions followed by those of its statement. Expressions evaluated on their own
// (EvalExpression) are kept the same way, keyed by their start. Line starts and jump
// targets go into tables when the run starts.
// Four files carry it out, one job each: code_tables.cpp (the tables made from the list
// below), code_decoder.cpp (bytes into operations), code_cache.cpp (the pools, the indexes
// and the position tables), code_printer.cpp (the printer and the ops trace).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "image/code_image.h"
#include "interp/data_cells.h"
#include "machine/limits.h"

// What an operation does to the evaluation stack, by which the decoder counts cells: it
// needs `in` cells on the stack and leaves `out` cells in their place.
struct StackEffect {
  int8_t in, out;
};
namespace stack_effect {
inline constexpr int8_t kWhole = -1;   // in: whatever the stack held, all replaced
inline constexpr int8_t kVaries = -2;  // in: not known from the operation alone
inline constexpr StackEffect None{0, 0}, Top{1, 1}, Two{2, 1}, New{0, 1}, Whole{kWhole, 1}, Varies{kVaries, 0};
}  // namespace stack_effect

// What a slot of a decoded operation holds; each has an accessor of the same name, and
// the printer shows it by its printed name:
//   X(name, printed, what)
#define ZIRKO_SLOTS(X)                                                                    \
  X(_, "", "nothing")                                                                     \
  X(Literal, "literal", "a: a literal value")                                             \
  X(Cell, "cell", "a: a memory cell's address (3..10000)")                                \
  X(Address, "address", "a: the address a store starts at, any value")                    \
  X(Length, "length", "a: the length of a quoted run")                                    \
  X(Skip, "skip", "a: how many operations are skipped")                                   \
  X(Kind, "kind", "a: a line's LineKind")                                                 \
  X(At, "at", "b: a code position (a statement's: where it leaves the current position)") \
  X(Literal2, "literal2", "b: the second operand, a literal")                             \
  X(Cell2, "cell2", "b: the second operand, a memory cell's address")                     \
  X(Ahead, "ahead", "b: how many operations on a link leads")                             \
  X(Back, "back", "a: how many operations back the line's head is")
enum class Slot : uint8_t {
#define ZIRKO_SLOT_ENUM(name, ...) name,
  ZIRKO_SLOTS(ZIRKO_SLOT_ENUM)
#undef ZIRKO_SLOT_ENUM
};

// Every decoded operation, listed once; the enum, the executor's jump table, the byte
// table, the decoder's count of cells (KnownDepth) and the printer come from this list:
//   X(name, byte1, byte2, stack, a, b, pairs, what, ...)
// byte1, byte2: the operator bytes that stand for it (0: none). stack: its StackEffect.
// a, b: what its slots hold (Slot). pairs: 1 when it pairs with each statement that
// takes one value (ZIRKO_VALUE_PAIRS). what: what it does, T being the top cell and U the
// one beneath it. Arguments after the list's own are handed on to X.
//
// Several operations are superinstructions: one operation for a run of them that is
// common, here and in the pairs below. A fused form leaves the stack, the cells above
// the top included, exactly as its parts do, and fails where they fail (they are made
// only for memory cells, which read and write plain memory). CellF is BeginCell, then F
// with its operand in b (the decoder finds it by that name). The statement operations
// end a line's list; one that "ends" leaves the current position on its at, as the
// statement's handler leaves it, and the line is done.
#define ZIRKO_DECODED_OPS(X, ...)                                                                                 \
  X(None, 0, 0, None, _, _, 0, "no operator: the byte is skipped", __VA_ARGS__)                                   \
  X(End, 0, 0, None, _, At, 0, "the end of an expression evaluated on its own (at: where)", __VA_ARGS__)          \
  X(Lit, 0, 0, Top, Literal, _, 0, "T := literal", __VA_ARGS__)                                                   \
  X(Quote, 0, 0, Varies, Length, At, 0, "a quoted run of length bytes from at (2 or more, or 0)", __VA_ARGS__)    \
  X(NewCell, ',', '^', New, _, _, 0, "a new top cell holding 0", __VA_ARGS__)                                     \
  X(Add, '+', 0, Two, _, _, 0, "U + T", __VA_ARGS__)                                                              \
  X(Sub, '-', 0, Two, _, _, 0, "U - T", __VA_ARGS__)                                                              \
  X(Mul, '*', 0, Two, _, _, 0, "U * T", __VA_ARGS__)                                                              \
  X(Div, '/', 0, Two, _, _, 0, "U / T", __VA_ARGS__)                                                              \
  X(Rem, '%', 0, Two, _, _, 0, "U % T", __VA_ARGS__)                                                              \
  X(Pow, '&', 0, Two, _, _, 0, "IntPower(T, U)", __VA_ARGS__)                                                     \
  X(And, '.', 0, Two, _, _, 0, "U and T", __VA_ARGS__)                                                            \
  X(Or, '\\', 0, Two, _, _, 0, "U or T", __VA_ARGS__)                                                             \
  X(Xor, '#', 0, Two, _, _, 0, "U xor T", __VA_ARGS__)                                                            \
  X(Complement, ':', 0, Top, _, _, 0, "the bitwise complement of T", __VA_ARGS__)                                 \
  X(LogicalNot, '|', 0, Top, _, _, 0, "1 if T is 0, else 0", __VA_ARGS__)                                         \
  X(Sign, '!', 0, Top, _, _, 0, "the sign of T", __VA_ARGS__)                                                     \
  X(Sqrt, '@', 0, Top, _, _, 0, "the integer nearest to the square root of T", __VA_ARGS__)                       \
  X(Random, '?', 0, Top, _, _, 0, "a random value in 0..T-1", __VA_ARGS__)                                        \
  X(Fetch, '$', 0, Top, _, _, 0, "ReadCell(T)", __VA_ARGS__)                                                      \
  X(Segment, 'S', 0, Top, _, _, 0, "the segment of data memory", __VA_ARGS__)                                     \
  X(PassParam, 'P', 'p', Top, _, _, 0, "push T onto the parameter stack", __VA_ARGS__)                            \
  X(TakeParam, 'G', 'g', Top, _, _, 0, "T := the parameter stack's top, which is popped", __VA_ARGS__)            \
  X(Indirect, '"', 0, Varies, _, _, 0, "drop T, then apply the operator whose byte T held", __VA_ARGS__)          \
  X(NewLit, 0, 0, New, Literal, _, 0, "',' literal", __VA_ARGS__)                                                 \
  X(LitCell, 0, 0, Top, Cell, _, 0, "cell '$': T := the cell", __VA_ARGS__)                                       \
  X(NewCellValue, 0, 0, New, Cell, _, 0, "',' cell '$'", __VA_ARGS__)                                             \
  X(AddLit, 0, 0, Top, Literal, _, 1, "',' literal '+'", __VA_ARGS__)                                             \
  X(SubLit, 0, 0, Top, Literal, _, 1, "',' literal '-'", __VA_ARGS__)                                             \
  X(MulLit, 0, 0, Top, Literal, _, 1, "',' literal '*'", __VA_ARGS__)                                             \
  X(DivLit, 0, 0, Top, Literal, _, 1, "',' literal '/'", __VA_ARGS__)                                             \
  X(RemLit, 0, 0, Top, Literal, _, 1, "',' literal '%'", __VA_ARGS__)                                             \
  X(AddCell, 0, 0, Top, Cell, _, 1, "',' cell '$' '+'", __VA_ARGS__)                                              \
  X(SubCell, 0, 0, Top, Cell, _, 1, "',' cell '$' '-'", __VA_ARGS__)                                              \
  X(MulCell, 0, 0, Top, Cell, _, 1, "',' cell '$' '*'", __VA_ARGS__)                                              \
  X(AddTake, 0, 0, Top, _, _, 1, "',' 'G' '+'", __VA_ARGS__)                                                      \
  X(SubLitNot, 0, 0, Top, Literal, _, 1, "',' literal '-' '|': T := 1 if T = literal, else 0", __VA_ARGS__)       \
  X(SubLitSign, 0, 0, Top, Literal, _, 1, "',' literal '-' '!': the sign of T - literal", __VA_ARGS__)            \
  X(CellAddLit, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then AddLit", __VA_ARGS__)                            \
  X(CellSubLit, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then SubLit", __VA_ARGS__)                            \
  X(CellMulLit, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then MulLit", __VA_ARGS__)                            \
  X(CellDivLit, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then DivLit", __VA_ARGS__)                            \
  X(CellRemLit, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then RemLit", __VA_ARGS__)                            \
  X(CellAddCell, 0, 0, Whole, Cell, Cell2, 1, "BeginCell, then AddCell", __VA_ARGS__)                             \
  X(CellSubCell, 0, 0, Whole, Cell, Cell2, 1, "BeginCell, then SubCell", __VA_ARGS__)                             \
  X(CellMulCell, 0, 0, Whole, Cell, Cell2, 1, "BeginCell, then MulCell", __VA_ARGS__)                             \
  X(CellSubLitNot, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then SubLitNot", __VA_ARGS__)                      \
  X(CellSubLitSign, 0, 0, Whole, Cell, Literal2, 1, "BeginCell, then SubLitSign", __VA_ARGS__)                    \
  X(Begin, 0, 0, Whole, _, _, 0, "an expression of a line starts: one cell holding 0", __VA_ARGS__)               \
  X(BeginLit, 0, 0, Whole, Literal, _, 1, "Begin, then Lit", __VA_ARGS__)                                         \
  X(BeginCell, 0, 0, Whole, Cell, _, 1, "Begin, then LitCell", __VA_ARGS__)                                       \
  X(BeginTake, 0, 0, Whole, _, _, 1, "Begin, then TakeParam", __VA_ARGS__)                                        \
  X(Address, 0, 0, Top, _, _, 0, "the store's address list ends: T is the address", __VA_ARGS__)                  \
  X(Cond, 0, 0, Top, _, _, 0, "a condition ends: it holds when T is 0", __VA_ARGS__)                              \
  X(SkipArgs, 0, 0, Varies, Skip, _, 0, "unless the condition holds, skip the next skip operations", __VA_ARGS__) \
  X(PushArgs, 0, 0, None, _, _, 0, "push the argument list Stack[1..Sp]", __VA_ARGS__)                            \
  X(Store, 0, 0, None, _, At, 0, "write Stack[1..Sp] from the address on; ends", __VA_ARGS__)                     \
  X(StoreAt, 0, 0, None, Address, At, 0, "Store from address", __VA_ARGS__)                                       \
  X(StoreTake, 0, 0, Whole, Cell, At, 0, "BeginTake, then Store to cell", __VA_ARGS__)                            \
  X(StoreLit, 0, 0, Whole, Literal, At, 0, "Address, BeginLit literal, then Store", __VA_ARGS__)                  \
  X(StoreCell, 0, 0, None, Cell, At, 0, "StoreAt cell, the list known to leave 1 cell", __VA_ARGS__)              \
  X(Push, 0, 0, None, _, At, 0, "push Stack[1..Sp]; ends", __VA_ARGS__)                                           \
  X(PushOne, 0, 0, None, _, At, 0, "Push of a list known to leave 1 cell", __VA_ARGS__)                           \
  X(Move, 0, 0, None, _, At, 0, "the move of Stack[1..5]; ends", __VA_ARGS__)                                     \
  X(Save, 0, 0, None, _, At, 0, "save the cells Stack[1..Sp]; ends", __VA_ARGS__)                                 \
  X(SaveCells, 0, 0, None, _, At, 0, "Save of a list of literal memory cells only", __VA_ARGS__)                  \
  X(Next, 0, 0, None, _, At, 0, "ends, nothing more to do", __VA_ARGS__)                                          \
  X(Jump, 0, 0, None, _, At, 0, "ends (at: the label's target)", __VA_ARGS__)                                     \
  X(JumpIf, 0, 0, None, _, At, 0, "Jump if the condition holds, else the other way on", __VA_ARGS__)              \
  X(CondJump, 0, 0, Top, _, At, 0, "Cond, then JumpIf", __VA_ARGS__)                                              \
  X(Call, 0, 0, None, _, At, 0, "a call (at: the label's target)", __VA_ARGS__)                                   \
  X(CallIf, 0, 0, None, _, At, 0, "Call if the condition holds, else the other way on", __VA_ARGS__)              \
  X(CondCall, 0, 0, Top, _, At, 0, "Cond, then CallIf", __VA_ARGS__)                                              \
  X(Return, 0, 0, None, _, _, 0, "the return statement", __VA_ARGS__)                                             \
  X(ScanCall, 0, 0, Varies, _, At, 0,                                                                             \
    "a call statement (at: its start) whose argument list reads to another place when "                           \
    "skipped, scanned byte by byte at run time",                                                                  \
    __VA_ARGS__)                                                                                                  \
  X(Print, 0, 0, None, _, At, 0, "the print statement (at: its start)", __VA_ARGS__)                              \
  X(ServiceNumber, 0, 0, None, _, _, 0, "the service number's list ends: Stack[1] is the number", __VA_ARGS__)    \
  X(ServiceNumberLit, 0, 0, None, Literal, _, 0, "a service number of one literal, not evaluated", __VA_ARGS__)   \
  X(Service, 0, 0, None, Back, At, 0, "carry out the numbered service with Stack[1..5]; ends", __VA_ARGS__)       \
  X(ServiceReadByte, 0, 0, None, Back, At, 0, "Service 12, its number a literal (no operation of its own)",       \
    __VA_ARGS__)                                                                                                  \
  X(ServiceWriteByte, 0, 0, None, Back, At, 0, "Service 11, its number a literal (no operation of its own)",      \
    __VA_ARGS__)                                                                                                  \
  X(EndMark, 0, 0, None, _, _, 0, "the end of the program", __VA_ARGS__)                                          \
  X(Line, 0, 0, None, Kind, At, 0, "data, heads a line: its kind (at: its start)", __VA_ARGS__)                   \
  X(Link, 0, 0, None, _, Ahead, 0,                                                                                \
    "on to the line after the position the statement before it left, ahead operations on "                        \
    "(a lazily resolved successor link: 0, leading to itself, until first run)",                                  \
    __VA_ARGS__)

// Pairs: an operation whose next one in the line is "then" runs as first_then, which
// does what first does and goes straight on to then's code, where two operations of
// their own would each jump through the table (superinstructions made of whole
// operations). A line's operations stay where they are, so the second still runs alone
// when reached on its own (after a skip) and the decoded form means the same. A row names
// a pair's parts, two to four: X(first, then) or X(first, second, then), whose rest
// (second_then) must be a pair listed before it; the executor runs each part's body in
// turn and goes on as the last part does. The value pairs: each operation with 1 in the
// pairs column, before a statement that takes the one value it leaves.
#define ZIRKO_VALUE_PAIR_ROW(name, byte1, byte2, stack, a, b, pairs, what, X, then) \
  ZIRKO_VALUE_PAIR_IF##pairs(X, name, then)
#define ZIRKO_VALUE_PAIR_IF0(X, first, then)
#define ZIRKO_VALUE_PAIR_IF1(X, first, then) X(first, then)
#define ZIRKO_VALUE_PAIRS(X, then) ZIRKO_DECODED_OPS(ZIRKO_VALUE_PAIR_ROW, X, then)
// Every pair, listed after those it builds on.
// clang-format off
#define ZIRKO_PAIRED_OPS(X)                                                                          \
  ZIRKO_VALUE_PAIRS(X, StoreCell) ZIRKO_VALUE_PAIRS(X, StoreLit)                                     \
  ZIRKO_VALUE_PAIRS(X, PushOne) ZIRKO_VALUE_PAIRS(X, CondJump)                                       \
  ZIRKO_VALUE_PAIRS(X, CondCall)                                                                     \
  X(NewLit, SaveCells) X(BeginLit, NewLit, SaveCells) X(NewLit, NewLit, SaveCells)                   \
  X(BeginLit, SaveCells) X(CellSubLitSign, AddLit, CondJump)                                         \
  X(CellSubLitSign, SubLit, CondJump) X(BeginCell, AddTake, PushOne)                                 \
  X(Sign, SubLitNot, CondJump) X(SubCell, Sign, SubLitNot, CondJump)                                 \
  X(Fetch, Store) X(CellAddLit, Fetch, Store) X(Address, CellAddLit, Fetch, Store)                   \
  X(CellAddLit, Address) X(CellAddCell, Address) X(NewCellValue, RemLit)                             \
  X(NewCellValue, DivLit) X(LogicalNot, CondJump) X(BeginCell, LogicalNot, CondJump)                 \
  X(NewLit, ServiceReadByte) X(NewLit, NewLit, ServiceReadByte)                                      \
  X(BeginLit, NewLit, NewLit, ServiceReadByte) X(NewLit, ServiceWriteByte)                           \
  X(BeginLit, NewLit, ServiceWriteByte)
// clang-format on
// A pair's name, its parts joined by '_' (ZIRKO_PAIR_NAME(Fetch, Store) is Fetch_Store); its
// first part and the operation or pair the rest make; how many parts it has.
#define ZIRKO_PAIR_NAME(...) ZIRKO_PASTE(ZIRKO_PAIR_NAME, ZIRKO_PARTS_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define ZIRKO_PAIR_FIRST(first, ...) first
#define ZIRKO_PAIR_THEN(first, ...) ZIRKO_PAIR_NAME(__VA_ARGS__)
#define ZIRKO_PARTS_COUNT(...) ZIRKO_PARTS_COUNT_(__VA_ARGS__, 4, 3, 2, 1, )
#define ZIRKO_PARTS_COUNT_(a, b, c, d, n, ...) n
#define ZIRKO_PAIR_NAME1(a) a
#define ZIRKO_PAIR_NAME2(a, b) a##_##b
#define ZIRKO_PAIR_NAME3(a, b, c) a##_##b##_##c
#define ZIRKO_PAIR_NAME4(a, b, c, d) a##_##b##_##c##_##d
#define ZIRKO_PASTE(a, b) ZIRKO_PASTE_(a, b)
#define ZIRKO_PASTE_(a, b) a##b

enum DecodedOpCode : uint8_t {
#define ZIRKO_OP_ENUM(name, ...) kOp##name,
  ZIRKO_DECODED_OPS(ZIRKO_OP_ENUM)
#undef ZIRKO_OP_ENUM
#define ZIRKO_PAIR_ENUM(...) ZIRKO_PASTE(kOp, ZIRKO_PAIR_NAME(__VA_ARGS__)),
      ZIRKO_PAIRED_OPS(ZIRKO_PAIR_ENUM)
#undef ZIRKO_PAIR_ENUM
          kOpCodes  // how many there are
};
// The code budget. An operation's code is a byte, and kThenFollow (below) takes the value after
// the last code, so at most kOpCodeLimit codes fit. Each row of the list takes one, each pair
// one more: a value operation with 1 in its pairs column takes one for itself and one for each
// statement in ZIRKO_PAIRED_OPS's value pairs.
inline constexpr int kOpCodeLimit = 255;
static_assert(kOpCodes <= kOpCodeLimit,
              "out of operation codes (each is a byte, and kThenFollow takes the value after the last): "
              "drop a pair or a fused form that bench/interp gains least from before adding one; a value "
              "operation with 1 in its pairs column costs one code more for each of its value pairs");

// The pair that first followed by then makes, or kOpNone.
DecodedOpCode PairedOp(DecodedOpCode first, DecodedOpCode then);

// What a line is, from its first bytes as the run loop dispatches on them (kLineName),
// and how the printer names it:
//   X(Name, printed)
// clang-format off
#define ZIRKO_LINE_KINDS(X) \
  X(Skip, "skip")           \
  X(Store, "store")         \
  X(Push, "push")           \
  X(Move, "move")           \
  X(Print, "print")         \
  X(Jump, "jump")           \
  X(Call, "call")           \
  X(Return, "return")       \
  X(Save, "save")           \
  X(Service, "service")     \
  X(End, "end")
// clang-format on
enum LineKind : uint8_t {
#define ZIRKO_LINE_KIND_ENUM(name, printed) kLine##name,
  ZIRKO_LINE_KINDS(ZIRKO_LINE_KIND_ENUM)
#undef ZIRKO_LINE_KIND_ENUM
};
LineKind LineKindAt(CodePos p);

// Not an operation's code: the then of a link (below) that does not lead to the line
// decoded just after it, or has not been followed yet; the executor then reads its ahead.
inline constexpr uint8_t kThenFollow = kOpCodes;

// One decoded operation: its code and two slots, a and b, read by what they hold (the
// list's a and b columns; a pair's slots are its first's). A link also keeps in then the
// code of the operation it leads to when that is the first of the line decoded just after
// it (kThenFollow otherwise): the executor goes on there without reading the link's ahead.
// Trivially default constructible, so that the line pool, a static array of them, is zero-filled
// memory (.bss) and not megabytes of initialised data in the binary and the page's wasm: no
// member initialisers (tests/size and the web test's download bound check both). Only
// operations made from a code go into the pools.
struct DecodedOp {
  DecodedOp() = default;
  constexpr DecodedOp(DecodedOpCode code, Value a = 0, int32_t b = 0) : code(code), then(kThenFollow), a(a), b(b) {}

  DecodedOpCode code;
  uint8_t then;
  Value a;
  int32_t b;

  Value Literal() const { return a; }
  Value Cell() const { return a; }
  Value Address() const { return a; }
  int Length() const { return a; }
  int Skip() const { return a; }
  LineKind Kind() const { return LineKind(a); }
  CodePos At() const { return b; }
  Value Literal2() const { return Value(b); }
  Value Cell2() const { return Value(b); }
  int32_t Ahead() const { return b; }
  int Back() const { return a; }
};
static_assert(sizeof(DecodedOp) == 8, "then fills the byte after the code");
static_assert(std::is_trivially_default_constructible_v<DecodedOp>, "the line pool stays zero-filled");

// How the decoder lays a line out and the executor walks it:
//   Line, the operations of its expressions, its statement, the statement's Link.
// A conditional jump, and every call, has a second way on after its link: a Next at its
// '<' (where a failed condition goes on, and a call's return comes back to), with a link
// of its own. SaveCells comes straight after the operations that list its cells, one
// literal each (BeginLit, then NewLit).
inline const DecodedOp* LinkOf(const DecodedOp* statement) { return statement + 1; }
inline const DecodedOp* StatementOf(const DecodedOp* link) { return link - 1; }
inline const DecodedOp* OtherWay(const DecodedOp* transfer) { return transfer + 2; }
// What a link leads to: the next line's first operation, or the link itself while it
// has not been followed.
inline const DecodedOp* LineAfter(const DecodedOp* link) { return link + link->Ahead(); }
// Where a call's return comes back to, and the operation it goes on with there.
inline CodePos CallSite(const DecodedOp* call) { return OtherWay(call)->At(); }
inline const DecodedOp* ReturnWay(const DecodedOp* call) { return LineAfter(LinkOf(OtherWay(call))); }
// The j-th (from 1) of the n cells a SaveCells lists.
inline Value ListedCell(const DecodedOp* saveCells, std::ptrdiff_t n, std::ptrdiff_t j) {
  return saveCells[j - n - 1].Literal();
}
// A link to the line decoded just after its own leads this far on: past that line's head.
inline constexpr int32_t kAheadToNextDecoded = 2;

// The operation an operator byte stands for; kOpNone for any other byte.
extern const std::array<DecodedOpCode, 256> OperatorOp;

// The cache's own state, for the inline accessors below; only the cache's files
// (code_cache_parts.h) use it directly.
namespace code_cache_detail {
extern int32_t exprIndex[sizeof Code];  // where in the expression pool the one at p starts
extern int32_t lineIndex[sizeof Code];  // where in the line pool the line at p starts
extern CodePos nextLine[sizeof Code];
extern CodePos jumpTarget[sizeof Code];
extern const DecodedOp* exprBase;
// Every decoded line, each headed by Line (index 0 means "not decoded"), at a fixed
// address so that following a link is an offset from a constant. A pool starts afresh
// past kLinePoolMax, and one line adds at most kLineOpsMax: at most one operation for
// each byte of the image it reads, and three for each expression.
inline constexpr size_t kLinePoolMax = 4 * kCodeSize;
inline constexpr size_t kLineOpsMax = 4 * sizeof Code + 8;
extern DecodedOp lineOps[kLinePoolMax + 1 + kLineOpsMax];
extern int linePoolStarts;  // counts the times the line pool started afresh
inline constexpr CodePos kNoReturnPlace = INT32_MIN;
// Two arrays in one object: both indexed straight by the level from one base.
struct ReturnPlaces {
  const DecodedOp* op[kRetSize + 1];
  CodePos at[kRetSize + 1];
};
extern ReturnPlaces returnPlaces;
extern bool ready;
const DecodedOp* Decode(CodePos p);
CodePos SearchLabels(CodePos p);
}  // namespace code_cache_detail

// The decoded form of the expression that starts at p, ending with End. While the
// tables are ready it is decoded once and kept; otherwise it is decoded afresh, so
// that code which builds images of its own (tests) always sees what it built.
inline const DecodedOp* DecodedExpression(CodePos p) {
  using namespace code_cache_detail;
  int32_t at = exprIndex[p];  // all 0 while the tables are not ready
  return at != 0 ? exprBase + at : Decode(p);
}

// The decoded form of the expression at p, decoded afresh into ops and kept nowhere, with
// nothing traced: the debugger's print, which must leave the pools and the trace as they are.
void DecodeExpressionApart(CodePos p, std::vector<DecodedOp>& ops);

// The index in the line pool (LinePool()) of the Line head of the line that starts at
// p, decoded as kind. Kept while the tables are ready (a line is decoded once, as the
// kind its first bytes give); otherwise, and for a kind other than the kept one, decoded
// afresh. Decoding may start the pool afresh when it has grown past its bound
// (LinePoolStarts() then changes): no index into it from before is then valid.
int32_t DecodedLine(CodePos p, LineKind kind);
inline int LinePoolStarts() { return code_cache_detail::linePoolStarts; }
inline int32_t DecodedLine(CodePos p) {
  int32_t at = code_cache_detail::lineIndex[p];
  return at != 0 ? at : DecodedLine(p, LineKindAt(p));
}
inline DecodedOp* LinePool() { return code_cache_detail::lineOps; }
// Past the line pool's last place: an operation from the expression pool lies outside.
inline const DecodedOp* LinePoolEnd() { return std::end(code_cache_detail::lineOps); }

// A cache of return sites (an inline cache): for each level of the control stack, the call
// made from there that the executor ran last: the call's position (the caller's return
// entry) and ReturnWay of the call, which that position alone decides. A return that comes
// back to that level with that position goes on there, without looking up the line after
// it. Kept by the caller's level, it stays valid however the callee's frame grows. Cleared
// whenever the line pool starts afresh (then no position is noted at any level).
inline void NoteReturnPlace(std::ptrdiff_t level, CodePos at, const DecodedOp* way) {
  code_cache_detail::returnPlaces.op[level] = way;
  code_cache_detail::returnPlaces.at[level] = at;
}
// True when the call last noted at level was made from at: NotedReturnWay is then its way on.
inline bool ReturnPlaceNoted(std::ptrdiff_t level, CodePos at) {
  return code_cache_detail::returnPlaces.at[level] == at;
}
inline const DecodedOp* NotedReturnWay(std::ptrdiff_t level) { return code_cache_detail::returnPlaces.op[level]; }

// The printer of decoded forms: one line per operation, its name and what its slots
// hold by their names ("CellAddLit cell=20 literal2=4"), from the Line head at index
// head of the line pool to the line's end, or from ops to the End of an expression.
// With an ops trace (CodeCacheSettings) every line and expression is written this way as
// it is decoded.
std::string DecodedLineText(int32_t head);
std::string DecodedExpressionText(const DecodedOp* ops);

struct CodeCacheSettings {
  std::string opsTraceFile;  // each decoded form, as it is decoded, to this file ("-": stderr); empty: none
};
// Handed by the entry before the run; the ops trace file opens when the tables are built.
void SetCodeCacheSettings(CodeCacheSettings settings);
// Opens the --trace-ops file (or takes stderr) once, if one is set; the entry does it before
// the load, so that a name that cannot be written stops the run at once (exit 64). The
// trace's stream; null without one.
std::FILE* OpenOpsTrace();

// RunProgram builds the tables once the image is closed (and drops them if the run is
// left through a protected call); tests that run handlers on an image of their own do the same.
void PrepareCodeTables();
void ForgetCodeTables();
// The ops trace flushed at the process's end.
void InstallCodeCache();
// As at the start of the process: the tables dropped, the ops trace closed, the settings
// the defaults.
void ResetCodeCache();

// The first byte of the line after the first line feed at or after p (for positions
// past the last line feed, the end mark). Only while the tables are ready.
inline CodePos NextLineStart(CodePos p) { return code_cache_detail::nextLine[p]; }

// The Target of the reference whose '<' is at p (the last label entry with that Site
// wins); 0 when no entry has it.
inline CodePos JumpTargetAt(CodePos p) {
  using namespace code_cache_detail;
  return ready ? jumpTarget[p] : SearchLabels(p);
}

// From p to the next ']', as a skipped list is passed over; false when the image ends
// first (p is then there).
inline bool SkipToClose(CodePos& p) {
  while (Code[p] != ']') {
    if (AtImageEnd(p)) return false;
    ++p;
  }
  return true;
}
