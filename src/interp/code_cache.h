// Decoded forms of the code image. The image does not change once a run has begun, so
// each line is decoded once, on first use and keyed by its start position, into a short
// list of operations that the executor (executor.h) runs: the operations of its
// expressions followed by those of its statement. Expressions evaluated on their own
// (EvalExpression) are kept the same way, keyed by their start. Line starts and jump
// targets go into tables when the run starts.
#pragma once
#include <array>
#include <cstdint>

#include "core/limits.h"
#include "core/machine_state.h"

// Every decoded operation, listed once: name, the operator bytes that stand for it
// (0: none), and what it does. T is the top cell, U the one beneath it; "lit" is the
// operation's value and "cell lit" the data cell at that address (fused forms are made
// only for addresses 3..10000, which are plain memory). A fused form leaves the stack,
// the cells above the top included, exactly as its parts do, and fails where they fail.
// The statement operations end a line's list; "ends at pos" means the current position
// is left on pos, as the statement's handler leaves it, and the line is done. A link
// says where the line that follows starts; until first used it leads to itself, and
// running it finds that line.
#define ZIRKO_DECODED_OPS(X)                                                     \
  X(None, 0, 0, "no operator: the byte is skipped")                              \
  X(End, 0, 0, "the end of an expression evaluated on its own, at pos")          \
  X(Lit, 0, 0, "a literal: T := lit")                                            \
  X(Quote, 0, 0, "a quoted run of lit bytes (2 or more, or 0) starting at pos")  \
  X(NewCell, ',', '^', "a new top cell holding 0")                               \
  X(Add, '+', 0, "U + T")                                                        \
  X(Sub, '-', 0, "U - T")                                                        \
  X(Mul, '*', 0, "U * T")                                                        \
  X(Div, '/', 0, "U / T")                                                        \
  X(Rem, '%', 0, "U % T")                                                        \
  X(Pow, '&', 0, "IntPower(T, U)")                                               \
  X(And, '.', 0, "U and T")                                                      \
  X(Or, '\\', 0, "U or T")                                                       \
  X(Xor, '#', 0, "U xor T")                                                      \
  X(Complement, ':', 0, "the bitwise complement of T")                           \
  X(LogicalNot, '|', 0, "1 if T is 0, else 0")                                   \
  X(Sign, '!', 0, "the sign of T")                                               \
  X(Sqrt, '@', 0, "the integer nearest to the square root of T")                 \
  X(Random, '?', 0, "a random value in 0..T-1")                                  \
  X(Fetch, '$', 0, "ReadCell(T)")                                                \
  X(Segment, 'S', 0, "the segment of data memory")                               \
  X(PassParam, 'P', 'p', "push T onto the parameter stack")                      \
  X(TakeParam, 'G', 'g', "T := the parameter stack's top, which is popped")      \
  X(Indirect, '"', 0, "drop T, then apply the operator whose byte T held")       \
  X(NewLit, 0, 0, "',' lit")                                                     \
  X(LitCell, 0, 0, "lit '$': T := cell lit")                                     \
  X(NewCellValue, 0, 0, "',' lit '$'")                                           \
  X(AddLit, 0, 0, "',' lit '+'")                                                 \
  X(SubLit, 0, 0, "',' lit '-'")                                                 \
  X(MulLit, 0, 0, "',' lit '*'")                                                 \
  X(DivLit, 0, 0, "',' lit '/'")                                                 \
  X(RemLit, 0, 0, "',' lit '%'")                                                 \
  X(AddCell, 0, 0, "',' lit '$' '+'")                                            \
  X(SubCell, 0, 0, "',' lit '$' '-'")                                            \
  X(MulCell, 0, 0, "',' lit '$' '*'")                                            \
  X(AddTake, 0, 0, "',' 'G' '+'")                                                \
  X(SubLitNot, 0, 0, "',' lit '-' '|': T := 1 if T = lit, else 0")               \
  X(SubLitSign, 0, 0, "',' lit '-' '!': the sign of T - lit")                    \
  X(CellAddLit, 0, 0, "BeginCell lit, then AddLit pos")                          \
  X(CellSubLit, 0, 0, "BeginCell lit, then SubLit pos")                          \
  X(CellMulLit, 0, 0, "BeginCell lit, then MulLit pos")                          \
  X(CellDivLit, 0, 0, "BeginCell lit, then DivLit pos")                          \
  X(CellRemLit, 0, 0, "BeginCell lit, then RemLit pos")                          \
  X(CellAddCell, 0, 0, "BeginCell lit, then AddCell pos")                        \
  X(CellSubCell, 0, 0, "BeginCell lit, then SubCell pos")                        \
  X(CellMulCell, 0, 0, "BeginCell lit, then MulCell pos")                        \
  X(CellSubLitNot, 0, 0, "BeginCell lit, then SubLitNot pos")                    \
  X(CellSubLitSign, 0, 0, "BeginCell lit, then SubLitSign pos")                  \
  X(Begin, 0, 0, "an expression of a line starts: one cell holding 0")           \
  X(BeginLit, 0, 0, "Begin, then lit")                                           \
  X(BeginCell, 0, 0, "Begin, then cell lit")                                     \
  X(BeginTake, 0, 0, "Begin, then TakeParam")                                    \
  X(Address, 0, 0, "the store's address list ends: T is the address")            \
  X(Cond, 0, 0, "a condition ends: it holds when T is 0")                        \
  X(SkipArgs, 0, 0, "unless the condition holds, skip the next lit operations")  \
  X(PushArgs, 0, 0, "push the argument list Stack[1..Sp]")                       \
  X(Store, 0, 0, "write Stack[1..Sp] from the address on; ends at pos")          \
  X(StoreAt, 0, 0, "Store from the address lit")                                 \
  X(StoreTake, 0, 0, "BeginTake, then Store to the memory cell lit")             \
  X(StoreLit, 0, 0, "Address, BeginLit lit, then Store")                         \
  X(StoreCell, 0, 0, "StoreAt memory cell lit, the list known to leave 1 cell")  \
  X(Push, 0, 0, "push Stack[1..Sp]; ends at pos")                                \
  X(PushOne, 0, 0, "Push of a list known to leave 1 cell")                       \
  X(Move, 0, 0, "the move of Stack[1..5]; ends at pos")                          \
  X(Save, 0, 0, "save the cells Stack[1..Sp]; ends at pos")                      \
  X(SaveCells, 0, 0, "Save of a list of literal memory cells only")              \
  X(Next, 0, 0, "ends at pos, nothing more to do")                               \
  X(Jump, 0, 0, "the current position := pos, then the line after it")           \
  X(JumpIf, 0, 0, "Jump if the condition holds, else the Next after the link")   \
  X(CondJump, 0, 0, "Cond, then JumpIf")                                         \
  X(Call, 0, 0, "a call to pos from the '<' in the Next after the link")         \
  X(CallIf, 0, 0, "Call if the condition holds, else the Next after the link")   \
  X(CondCall, 0, 0, "Cond, then CallIf")                                         \
  X(Return, 0, 0, "the return statement")                                        \
  X(ScanCall, 0, 0, "a call whose argument list reads to another place when "    \
                    "skipped, scanned byte by byte at run time")                 \
  X(Print, 0, 0, "the print statement at pos")                                   \
  X(Service, 0, 0, "the service statement at pos")                               \
  X(EndMark, 0, 0, "the end of the program")                                     \
  X(Line, 0, 0, "data, heads a line: its start pos and its kind lit")            \
  X(Link, 0, 0, "the first operation of the line that follows lies pos "       \
                "operations on (2 when that line was decoded just after this "   \
                "one); until used, pos is 0: run, it links itself and leads on")

// Pairs: an operation whose next one in the line is "then" runs as first_then, which
// does what first does and goes straight on to then's code, where two operations of
// their own would each jump through the table. A line's operations stay where they are,
// so the second still runs alone when reached on its own (after a skip) and the decoded
// form means the same. "then" may itself be a pair: first_then_next runs all three. The
// firsts that leave one value for the statement after them:
#define ZIRKO_VALUE_PAIRS(X, then) \
  X(CellAddLit, then) X(CellSubLit, then) X(CellMulLit, then) X(CellDivLit, then)         \
  X(CellRemLit, then) X(CellAddCell, then) X(CellSubCell, then) X(CellMulCell, then)      \
  X(CellSubLitNot, then) X(CellSubLitSign, then) X(BeginLit, then) X(BeginCell, then)     \
  X(BeginTake, then) X(AddLit, then) X(SubLit, then) X(MulLit, then) X(DivLit, then)      \
  X(RemLit, then) X(AddCell, then) X(SubCell, then) X(MulCell, then) X(SubLitNot, then)   \
  X(SubLitSign, then) X(AddTake, then)
// Every pair, listed after those it builds on.
#define ZIRKO_PAIRED_OPS(X)                                                         \
  ZIRKO_VALUE_PAIRS(X, StoreCell) ZIRKO_VALUE_PAIRS(X, StoreLit)                    \
  ZIRKO_VALUE_PAIRS(X, PushOne) ZIRKO_VALUE_PAIRS(X, CondJump)                      \
  ZIRKO_VALUE_PAIRS(X, CondCall)                                                    \
  X(NewLit, SaveCells) X(BeginLit, NewLit_SaveCells) X(NewLit, NewLit_SaveCells)    \
  X(BeginLit, SaveCells) X(CellSubLitSign, AddLit_CondJump)                         \
  X(CellSubLitSign, SubLit_CondJump) X(BeginCell, AddTake_PushOne)                  \
  X(Sign, SubLitNot_CondJump) X(SubCell, Sign_SubLitNot_CondJump)                   \
  X(Fetch, Store) X(CellAddLit, Fetch_Store) X(Address, CellAddLit_Fetch_Store)     \
  X(CellAddLit, Address) X(CellAddCell, Address) X(NewCellValue, RemLit)            \
  X(NewCellValue, DivLit)

enum DecodedOpCode : uint8_t {
#define ZIRKO_OP_ENUM(name, byte1, byte2, what) kOp##name,
  ZIRKO_DECODED_OPS(ZIRKO_OP_ENUM)
#undef ZIRKO_OP_ENUM
#define ZIRKO_PAIR_ENUM(first, then) kOp##first##_##then,
  ZIRKO_PAIRED_OPS(ZIRKO_PAIR_ENUM)
#undef ZIRKO_PAIR_ENUM
  kOpCodes  // how many there are
};
static_assert(kOpCodes <= 256, "operation codes are bytes");

// The pair that first followed by then makes, or kOpNone.
DecodedOpCode PairedOp(DecodedOpCode first, DecodedOpCode then);

struct DecodedOp {
  DecodedOpCode code = kOpNone;
  Value lit = 0;   // literal, cell address, length of a quoted run, a count of operations
  CodePos pos = 0; // a code position, or the index of a line (Link)
};

// What a line is, from its first bytes as the run loop dispatches on them.
enum LineKind : uint8_t {
  kLineSkip,
  kLineStore,
  kLinePush,
  kLineMove,
  kLinePrint,
  kLineJump,
  kLineCall,
  kLineReturn,
  kLineSave,
  kLineService,
  kLineEnd,
};
LineKind LineKindAt(CodePos p);

// The operation an operator byte stands for; kOpNone for any other byte.
extern const std::array<DecodedOpCode, 256> OperatorOp;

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
// Where a return run at each level of the control stack goes on, as the executor's
// calls note it (and its saves carry it up to the frame's top): the caller's level, the
// call's position, and the line after it (its first operation, or the link to it while
// that is not yet followed). A return takes it when the unwound frame leaves it at that
// level with that position, without looking up the line after it and before the frame
// is unwound. Cleared whenever the line pool starts afresh (at 0 matches no position).
struct ReturnPlace {
  const DecodedOp* op;
  CodePos at;
  int caller;
};
extern ReturnPlace returnPlace[kRetSize + 1];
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

// RunProgram builds the tables once the image is closed (and drops them if the run is
// left through ExitTrap); tests that run handlers on an image of their own do the same.
void PrepareCodeTables();
void ForgetCodeTables();

// The first byte of the line after the first line feed at or after p (for positions
// past the last line feed, the end mark). Only while the tables are ready.
inline CodePos NextLineStart(CodePos p) { return code_cache_detail::nextLine[p]; }

// The Target of the reference whose '<' is at p (the last label entry with that Site
// wins); 0 when no entry has it.
inline CodePos JumpTargetAt(CodePos p) {
  using namespace code_cache_detail;
  return ready ? jumpTarget[p] : SearchLabels(p);
}

// True on the image's two closing end marks, or beyond the image: every scan that could
// run on past the last line stops there.
inline bool AtImageEnd(CodePos p) { return p > CodeLen || (p >= CodeLen - 1 && Code[p] == kEndMark); }
