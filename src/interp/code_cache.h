// Decoded forms of the code image. The image does not change once a run has begun, so
// each expression is decoded once (on first use, keyed by its start position) into a
// short list of operations, and the line starts and jump targets go into tables when
// the run starts.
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
#define ZIRKO_DECODED_OPS(X)                                                     \
  X(None, 0, 0, "no operator: the byte is skipped")                              \
  X(End, 0, 0, "the end of the expression, at pos")                              \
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
  X(SubLitNot, 0, 0, "',' lit '-' '|': T := 1 if T = lit, else 0")               \
  X(SubLitSign, 0, 0, "',' lit '-' '!': the sign of T - lit")

enum DecodedOpCode : uint8_t {
#define ZIRKO_OP_ENUM(name, byte1, byte2, what) kOp##name,
  ZIRKO_DECODED_OPS(ZIRKO_OP_ENUM)
#undef ZIRKO_OP_ENUM
};

struct DecodedOp {
  DecodedOpCode code = kOpNone;
  Value lit = 0;   // literal, cell address or length of a quoted run
  CodePos pos = 0; // End: where the expression stopped; Quote: its first byte
};

// The operation an operator byte stands for; kOpNone for any other byte.
extern const std::array<DecodedOpCode, 256> OperatorOp;
const char* DecodedOpName(DecodedOpCode code);

namespace code_cache_detail {
extern int32_t exprIndex[sizeof Code];   // where in pool the expression at p starts; 0: not yet
struct LineStart {
  CodePos at;     // NextLineStart
  uint8_t first;  // the byte there, which names the statement
};
extern LineStart nextLine[sizeof Code];
extern CodePos jumpTarget[sizeof Code];
extern const DecodedOp* poolBase;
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
  return at != 0 ? poolBase + at : Decode(p);
}

// RunProgram builds the tables once the image is closed (and drops them if the run is
// left through ExitTrap); tests that run handlers on an image of their own do the same.
void PrepareCodeTables();
void ForgetCodeTables();

// The first byte of the line after the first line feed at or after p (for positions
// past the last line feed, the end mark), with that byte: one load for the run loop.
// Only while the tables are ready.
inline code_cache_detail::LineStart NextLine(CodePos p) { return code_cache_detail::nextLine[p]; }
inline CodePos NextLineStart(CodePos p) { return code_cache_detail::nextLine[p].at; }

// The Target of the reference whose '<' is at p (the last label entry with that Site
// wins); 0 when no entry has it.
inline CodePos JumpTargetAt(CodePos p) {
  using namespace code_cache_detail;
  return ready ? jumpTarget[p] : SearchLabels(p);
}

// True on the image's two closing end marks, or beyond the image: every scan that could
// run on past the last line stops there.
inline bool AtImageEnd(CodePos p) { return p > CodeLen || (p >= CodeLen - 1 && Code[p] == kEndMark); }
