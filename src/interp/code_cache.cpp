#include "interp/code_cache.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/evaluator.h"
#include "loader/source_loader.h"
#include "machine/cp866.h"
#include "machine/process.h"

namespace {

constexpr size_t kPositions = sizeof Code;  // one entry per byte of Code, slack included
// The position tables hold entries only below this one (all 0 from it on, as when the
// process starts): building them for a small image touches, and clears, only the few pages
// it uses, not their whole 0.9 MB.
CodePos tablesEnd = 0;
// More operations than any image of lines that end their expressions on their own line
// decodes to. An expression can run on past its line end (when every closing bracket after
// it stands in a quoted run), and such lines could otherwise make the decoded forms grow
// with the square of the image: past this size a pool starts afresh.
constexpr size_t kPoolMax = 4 * kCodeSize;

// Every decoded expression, each ending with End; index 0 means "not decoded".
std::vector<DecodedOp> exprPool;

// The line pool's operations in lineOps, with the few vector operations the decoder uses.
class LinePoolOps {
 public:
  size_t size() const { return n_; }
  DecodedOp& operator[](size_t i) { return code_cache_detail::lineOps[i]; }
  DecodedOp& back() { return (*this)[n_ - 1]; }
  void push_back(const DecodedOp& op) { insert(n_, op); }
  void pop_back() { --n_; }
  void resize(size_t n) { n_ = n; }  // only ever shrinks it
  void insert(size_t at, const DecodedOp& op) {
    // Cannot happen (one line adds at most kLineOpsMax); if it ever did, stop cleanly.
    if (n_ >= std::size(code_cache_detail::lineOps))
      RunTimeError(RunError::OutOfMemory, "the decoded program outgrew its pool");
    DecodedOp* ops = code_cache_detail::lineOps;
    std::copy_backward(ops + at, ops + n_, ops + n_ + 1);
    ops[at] = op;
    ++n_;
  }
  void erase(size_t at) {
    DecodedOp* ops = code_cache_detail::lineOps;
    std::copy(ops + at + 1, ops + n_, ops + at);
    --n_;
  }
  void Reset() {
    code_cache_detail::lineOps[0] = DecodedOp{kOpNone};
    n_ = 1;
    for (CodePos& at : code_cache_detail::returnPlaces.at) at = code_cache_detail::kNoReturnPlace;
  }

 private:
  size_t n_ = 1;
};
LinePoolOps linePool;
std::vector<DecodedOp> raw;  // scratch: one expression before fusing

// The list's columns, by operation code.
constexpr std::string_view kOpNames[] = {
#define ZIRKO_OP_NAME(name, ...) #name,
    ZIRKO_DECODED_OPS(ZIRKO_OP_NAME)
#undef ZIRKO_OP_NAME
#define ZIRKO_PAIR_NAME(first, then) #first "_" #then,
        ZIRKO_PAIRED_OPS(ZIRKO_PAIR_NAME)
#undef ZIRKO_PAIR_NAME
};
static_assert(std::size(kOpNames) == kOpCodes);
struct Slots {
  Slot a, b;
};
constexpr Slots kListedSlots[] = {
#define ZIRKO_OP_SLOTS(name, byte1, byte2, stack, a, b, ...) {Slot::a, Slot::b},
    ZIRKO_DECODED_OPS(ZIRKO_OP_SLOTS)
#undef ZIRKO_OP_SLOTS
};
// Pairs are never counted (KnownDepth runs before they are made).
constexpr std::array<StackEffect, kOpCodes> MakeStackEffects() {
  std::array<StackEffect, kOpCodes> t{};
  for (auto& effect : t) effect = stack_effect::Varies;
  size_t i = 0;
#define ZIRKO_OP_STACK(name, byte1, byte2, stack, ...) t[i++] = stack_effect::stack;
  ZIRKO_DECODED_OPS(ZIRKO_OP_STACK)
#undef ZIRKO_OP_STACK
  return t;
}
constexpr std::array<StackEffect, kOpCodes> kStackEffects = MakeStackEffects();
constexpr size_t kListedOps = std::size(kListedSlots);  // the pairs' codes follow

constexpr std::array<DecodedOpCode, 256> MakeOperatorTable() {
  std::array<DecodedOpCode, 256> t{};
  for (auto& op : t) op = kOpNone;
#define ZIRKO_OP_BYTES(name, byte1, byte2, ...) \
  if (byte1) t[uint8_t(byte1)] = kOp##name;     \
  if (byte2) t[uint8_t(byte2)] = kOp##name;
  ZIRKO_DECODED_OPS(ZIRKO_OP_BYTES)
#undef ZIRKO_OP_BYTES
  return t;
}

struct Pair {
  DecodedOpCode first, then, pair;
};
constexpr Pair kPairs[] = {
#define ZIRKO_PAIR_ENTRY(first, then) {kOp##first, kOp##then, kOp##first##_##then},
    ZIRKO_PAIRED_OPS(ZIRKO_PAIR_ENTRY)
#undef ZIRKO_PAIR_ENTRY
};

// Makes pairs of the line's operations from last to first, so that a pair can take in
// the one formed after it.
void PairOps(size_t first, size_t end) {
  for (size_t i = end - 1; i-- > first;) {
    DecodedOpCode pair = PairedOp(linePool[i].code, linePool[i + 1].code);
    if (pair != kOpNone) linePool[i].code = pair;
  }
}

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsClosing(uint8_t b) { return b == ')' || b == ']'; }

void Emit(DecodedOpCode code, Value a = 0, int32_t b = 0) { raw.push_back({code, a, b}); }

// Reads the expression at p byte by byte, as the evaluator defines it, into raw.
void DecodeRaw(CodePos p) {
  raw.clear();
  for (;;) {
    if (AtImageEnd(p)) return Emit(kOpEnd, 0, p);
    uint8_t b = Code[p];
    if (IsClosing(b)) return Emit(kOpEnd, 0, p);
    if (IsDigit(b)) {
      uint16_t v = 0;
      for (; IsDigit(Code[p]); ++p) v = uint16_t(v * 10 + (Code[p] - '0'));
      Emit(kOpLit, Value(v));
      continue;
    }
    if (b == '~') {
      ++p;
      // A '~' just before the closing bracket is an empty literal that ends the
      // expression there, instead of taking the bracket as its base letter.
      if (IsClosing(Code[p]) || AtImageEnd(p)) {
        Emit(kOpLit, 0);
        return Emit(kOpEnd, 0, p);
      }
      unsigned base = Code[p] == 'H' || Code[p] == 'h' ? 16 : 2;
      ++p;  // the base letter, whatever it is
      uint16_t v = 0;
      for (;; ++p) {
        uint8_t d = Code[p];
        unsigned digit = IsDigit(d) ? d - '0' : d >= 'A' && d <= 'F' ? d - 'A' + 10 : 99;
        if (digit == 99) break;
        v = uint16_t(v * base + digit);
      }
      Emit(kOpLit, Value(v));
      continue;
    }
    if (b == '\'') {
      CodePos start = p + 1, q = start;
      while (Code[q] != '\'' && Code[q] != kLineFeed && !AtImageEnd(q)) ++q;
      // Runs longer than the evaluation stack overflow it whatever their length.
      int length = q - start < kStackSize + 1 ? q - start : kStackSize + 1;
      if (length == 1)
        Emit(kOpLit, Code[start]);
      else
        Emit(kOpQuote, Value(length), start);
      if (Code[q] != '\'') {
        // No closing apostrophe on the line: the run ends at the line end as if closed
        // there, and so does the expression.
        return Emit(kOpEnd, 0, q);
      }
      p = q + 1;
      continue;
    }
    if (OperatorOp[b] != kOpNone) Emit(OperatorOp[b]);
    ++p;
  }
}

DecodedOpCode Fused(DecodedOpCode op, DecodedOpCode add, DecodedOpCode sub, DecodedOpCode mul, DecodedOpCode div,
                    DecodedOpCode rem) {
  switch (op) {
    case kOpAdd: return add;
    case kOpSub: return sub;
    case kOpMul: return mul;
    case kOpDiv: return div;
    case kOpRem: return rem;
    default: return kOpNone;
  }
}

// Appends raw to out, fusing the common runs of a new cell, a literal, a fetch from
// memory and an arithmetic operator.
template <class Pool>
void AppendFused(Pool& out) {
  size_t n = raw.size();
  auto code = [&](size_t i) { return i < n ? raw[i].code : kOpNone; };
  for (size_t i = 0; i < n;) {
    const DecodedOp& a = raw[i];
    if (a.code == kOpNewCell && code(i + 1) == kOpLit) {
      Value k = raw[i + 1].Literal();
      if (code(i + 2) == kOpFetch && IsMemoryCell(k)) {
        DecodedOpCode f = Fused(code(i + 3), kOpAddCell, kOpSubCell, kOpMulCell, kOpNone, kOpNone);
        if (f != kOpNone) {
          out.push_back({f, k, 0});
          i += 4;
        } else {
          out.push_back({kOpNewCellValue, k, 0});
          i += 3;
        }
        continue;
      }
      DecodedOpCode f = Fused(code(i + 2), kOpAddLit, kOpSubLit, kOpMulLit, kOpDivLit, kOpRemLit);
      DecodedOpCode after = code(i + 3);
      if (f == kOpSubLit && (after == kOpLogicalNot || after == kOpSign)) {
        out.push_back({after == kOpLogicalNot ? kOpSubLitNot : kOpSubLitSign, k, 0});
        i += 4;
      } else if (f != kOpNone) {
        out.push_back({f, k, 0});
        i += 3;
      } else {
        out.push_back({kOpNewLit, k, 0});
        i += 2;
      }
      continue;
    }
    if (a.code == kOpNewCell && code(i + 1) == kOpTakeParam && code(i + 2) == kOpAdd) {
      out.push_back({kOpAddTake, 0, 0});
      i += 3;
      continue;
    }
    if (a.code == kOpLit && code(i + 1) == kOpFetch && IsMemoryCell(a.Literal())) {
      out.push_back({kOpLitCell, a.Literal(), 0});
      i += 2;
      continue;
    }
    out.push_back(a);
    ++i;
  }
}

// Line decoding: appends to linePool.
void Put(DecodedOpCode code, Value a = 0, int32_t b = 0) { linePool.push_back({code, a, b}); }

// A statement operation that ends the line, with its link.
void PutLast(DecodedOpCode code, CodePos at, Value a = 0) {
  Put(code, a, at);
  Put(kOpLink);
}
// The index of the statement that PutLast put last, before its link.
size_t LastStatement() { return linePool.size() - 2; }

// The operation that does BeginCell and then op (CellF for F), or kOpNone.
constexpr std::array<DecodedOpCode, kOpCodes> MakeCellForms() {
  std::array<DecodedOpCode, kOpCodes> forms{};
  for (size_t f = 0; f < kListedOps; ++f)
    for (size_t c = 0; c < kListedOps; ++c)
      if (kOpNames[c].starts_with("Cell") && kOpNames[c].substr(4) == kOpNames[f]) forms[f] = DecodedOpCode(c);
  return forms;
}
constexpr std::array<DecodedOpCode, kOpCodes> kCellForms = MakeCellForms();
static_assert(kCellForms[kOpAddLit] == kOpCellAddLit && kCellForms[kOpSubLitSign] == kOpCellSubLitSign);

// Appends the expression at p as a line's: a Begin (merged into a first operation that
// overwrites the cell Begin sets) unless begun already, then its operations. Returns
// where it stopped.
CodePos PutExpression(CodePos p, bool begin) {
  DecodeRaw(p);
  CodePos end = raw.back().At();
  raw.pop_back();  // the End
  size_t first = linePool.size();
  AppendFused(linePool);
  if (begin) {
    DecodedOp* f = first < linePool.size() ? &linePool[first] : nullptr;
    DecodedOpCode second = first + 1 < linePool.size() ? linePool[first + 1].code : kOpNone;
    DecodedOpCode cellForm = kCellForms[second];
    if (f && f->code == kOpLitCell && cellForm != kOpNone) {
      // A cell and an operation with its own operand: one operation with two.
      *f = {cellForm, f->Cell(), linePool[first + 1].a};
      linePool.erase(first + 1);
    } else if (f && f->code == kOpLit) {
      f->code = kOpBeginLit;
    } else if (f && f->code == kOpLitCell) {
      f->code = kOpBeginCell;
    } else if (f && f->code == kOpTakeParam) {
      f->code = kOpBeginTake;
    } else {
      linePool.insert(first, DecodedOp{kOpBegin, 0, 0});
    }
  }
  return end;
}

// How many cells the line's operations from first to before last leave on the stack,
// when every one of them is known to leave a fixed number of cells; -1 otherwise. They
// are the operations of expressions, none of them a pair yet.
int KnownDepth(size_t first, size_t last) {
  int depth = 0;
  for (size_t i = first; i < last; ++i) {
    StackEffect effect = kStackEffects[linePool[i].code];
    if (effect.in == stack_effect::kVaries) return -1;
    if (effect.in == stack_effect::kWhole) {
      depth = effect.out;
    } else {
      if (depth < effect.in) return -1;
      depth += effect.out - effect.in;
    }
  }
  return depth;
}

void PutStore(CodePos p) {
  size_t first = linePool.size();
  CodePos end = PutExpression(p + 1, true);
  if (!ClosedAt(end)) return PutLast(kOpNext, end);
  // A one-literal address needs no evaluation: all it would leave on the stack is
  // Stack[1], which the value list's Begin resets before anything reads it.
  bool literal = linePool.size() == first + 1 && linePool[first].code == kOpBeginLit;
  Value address = linePool[first].Literal();
  if (literal)
    linePool.resize(first);
  else
    Put(kOpAddress);
  // Past the closing bracket and the byte after it, normally the second opening one.
  size_t values = linePool.size();
  end = PutExpression(end + 2, true);
  if (!ClosedAt(end)) return PutLast(kOpNext, end);
  // A value list of one literal or one take: one operation for the list and the store.
  bool single = linePool.size() == values + 1;
  if (single && literal && IsMemoryCell(address) && linePool[values].code == kOpBeginTake) {
    linePool.resize(values);
    PutLast(kOpStoreTake, end, address);
  } else if (single && !literal && linePool[values].code == kOpBeginLit) {
    Value v = linePool[values].Literal();
    linePool.resize(values - 1);  // the Address too
    PutLast(kOpStoreLit, end, v);
  } else if (literal && IsMemoryCell(address) && KnownDepth(values, linePool.size()) == 1) {
    PutLast(kOpStoreCell, end, address);
  } else {
    PutLast(literal ? kOpStoreAt : kOpStore, end, literal ? address : 0);
  }
}

// The service statement: the number's list, whose Stack[1] is the number whatever Sp is,
// then the argument list from the byte after its closing bracket, then the service. A list
// that stops at the line end ends the statement there.
void PutService(CodePos p, int32_t head) {
  size_t first = linePool.size();
  CodePos end = PutExpression(p + 2, true);
  if (!ClosedAt(end)) return PutLast(kOpNext, end);
  // A one-literal number needs no evaluation: the one cell it sets, the argument list's
  // Begin sets again. The byte reads and writes, which programs run a byte at a time, need
  // not even note it: their statements have operations of their own.
  DecodedOpCode service = kOpService;
  if (linePool.size() == first + 1 && linePool[first].code == kOpBeginLit) {
    Value number = linePool[first].Literal();
    service = number == 12 ? kOpServiceReadByte : number == 11 ? kOpServiceWriteByte : kOpService;
    if (service == kOpService)
      linePool[first].code = kOpServiceNumberLit;
    else
      linePool.resize(first);
  } else {
    Put(kOpServiceNumber);
  }
  end = PutExpression(end + 1, true);
  if (!ClosedAt(end)) return PutLast(kOpNext, end);
  PutLast(service, end, Value(int32_t(linePool.size()) - head));
}

void PutList(DecodedOpCode code, CodePos p) {
  CodePos end = PutExpression(p, true);
  PutLast(ClosedAt(end) ? code : kOpNext, end);
}

void PutSave(CodePos p) {
  while (Code[p] != '[') {
    if (AtImageEnd(p)) return PutLast(kOpNext, p);
    ++p;
  }
  size_t first = linePool.size();
  PutList(kOpSave, p + 1);
  // A list of literal memory cells only: the save need not look at its addresses.
  size_t last = LastStatement();
  if (linePool[last].code != kOpSave || last == first) return;
  for (size_t i = first; i < last; ++i) {
    DecodedOpCode want = i == first ? kOpBeginLit : kOpNewLit;
    if (linePool[i].code != want || !IsMemoryCell(linePool[i].Literal())) return;
  }
  linePool[last].code = kOpSaveCells;
}

// The scan of a jump or call from its first byte to its '<': conditions, argument
// lists, and the transfer. Returns false for a call whose argument list is read to a
// different place when it is skipped than when it is evaluated (a ')' or a quoted ']'
// in it, or no closing bracket): the two ways on are scanned at run time instead.
bool PutTransfer(CodePos p, bool isCall) {
  bool conditional = false;
  for (;; ++p) {
    uint8_t b = Code[p];
    if (b == '<') break;
    if (b == '(') {
      CodePos end = PutExpression(p, true);
      if (!ClosedAt(end)) {
        PutLast(kOpNext, end);
        return true;
      }
      Put(kOpCond);
      conditional = true;
      p = end;
    } else if (b == '[') {
      CodePos skipped = p;
      bool closed = SkipToClose(skipped);
      if (!isCall) {
        // A jump's '[' is skipped like the argument list of a call whose condition fails.
        if (!closed) {
          PutLast(kOpNext, skipped);
          return true;
        }
        p = skipped;
        continue;
      }
      size_t skip = linePool.size();
      if (conditional) Put(kOpSkipArgs);
      CodePos end = PutExpression(p, true);
      if (conditional && end != skipped) return false;
      bool pushed = ClosedAt(end);  // else the statement ends where the list stopped
      if (pushed) Put(kOpPushArgs);
      if (conditional) linePool[skip].a = Value(linePool.size() - skip - 1);  // its Skip
      if (!pushed) {
        PutLast(kOpNext, end);
        return true;
      }
      p = end;
    } else if (AtImageEnd(p)) {
      PutLast(kOpNext, p);
      return true;
    }
  }
  // A reference without a label goes nowhere: execution goes on with the next line.
  CodePos target = JumpTargetAt(p);
  if (target == 0) {
    PutLast(kOpNext, p);
    return true;
  }
  // A condition just before the reference decides in the same operation.
  bool fuse = conditional && linePool.back().code == kOpCond;
  if (fuse) linePool.pop_back();
  DecodedOpCode transfer = isCall ? (fuse          ? kOpCondCall
                                     : conditional ? kOpCallIf
                                                   : kOpCall)
                                  : (fuse          ? kOpCondJump
                                     : conditional ? kOpJumpIf
                                                   : kOpJump);
  PutLast(transfer, target);
  // The other way on (OtherWay): the '<', where a failed condition goes on, and a call's
  // return entry.
  if (conditional || isCall) PutLast(kOpNext, p);
  return true;
}

// Appends the line at p as kind, headed by Line; returns the head's index.
int32_t PutLine(CodePos p, LineKind kind) {
  int32_t head = int32_t(linePool.size());
  Put(kOpLine, kind, p);
  switch (kind) {
    case kLineSkip: PutLast(kOpNext, p); break;
    case kLineStore: PutStore(p); break;
    case kLinePush: {
      size_t first = linePool.size();
      PutList(kOpPush, p + 1);
      DecodedOp& push = linePool[LastStatement()];
      if (push.code == kOpPush && KnownDepth(first, LastStatement()) == 1) push.code = kOpPushOne;
      break;
    }
    case kLineMove: PutList(kOpMove, p + 2); break;
    case kLinePrint: Put(kOpPrint, 0, p); break;
    case kLineJump:
    case kLineCall:
      if (!PutTransfer(p, kind == kLineCall)) {
        linePool.resize(size_t(head) + 1);
        Put(kOpScanCall, 0, p);
      }
      break;
    case kLineReturn: Put(kOpReturn); break;
    case kLineSave: PutSave(p); break;
    case kLineService: PutService(p, head); break;
    case kLineEnd: Put(kOpEndMark); break;
  }
  return head;
}

// The printer.
Slots SlotsOf(DecodedOpCode code) { return kListedSlots[code < kListedOps ? code : kPairs[code - kListedOps].first]; }

void AppendSlot(std::string& text, Slot slot, int32_t value) {
  static const char* const kSlotNames[] = {
#define ZIRKO_SLOT_NAME(name, printed, what) printed,
      ZIRKO_SLOTS(ZIRKO_SLOT_NAME)
#undef ZIRKO_SLOT_NAME
  };
  static const char* const kKindNames[] = {
#define ZIRKO_LINE_KIND_NAME(name, printed) printed,
      ZIRKO_LINE_KINDS(ZIRKO_LINE_KIND_NAME)
#undef ZIRKO_LINE_KIND_NAME
  };
  if (slot == Slot::_) return;
  text += ' ';
  text += kSlotNames[int(slot)];
  text += '=';
  bool named = slot == Slot::Kind && value >= 0 && size_t(value) < std::size(kKindNames);
  text += named ? kKindNames[value] : std::to_string(value);
}

// One line for each operation from first to before last, after indent.
std::string OpsText(const DecodedOp* first, const DecodedOp* last, std::string_view indent) {
  std::string text;
  for (const DecodedOp* op = first; op < last; ++op) {
    Slots slots = SlotsOf(op->code);
    text += indent;
    text += kOpNames[op->code];
    AppendSlot(text, slots.a, op->a);
    AppendSlot(text, slots.b, op->b);
    text += '\n';
  }
  return text;
}

// Past the last operation of the line headed at head, or of the expression at ops.
const DecodedOp* LineEnd(int32_t head) {
  size_t i = size_t(head) + 1;
  while (i < linePool.size() && linePool[i].code != kOpLine) ++i;
  return &linePool[0] + i;
}
const DecodedOp* ExpressionEnd(const DecodedOp* ops) {
  while (ops->code != kOpEnd) ++ops;
  return ops + 1;
}

CodeCacheSettings settings;
std::FILE* opsTrace = nullptr;  // every decoded form, as it is decoded

void FlushOpsTrace() {
  if (opsTrace) std::fflush(opsTrace);
}

}  // namespace

std::FILE* OpenOpsTrace() {
  const std::string& file = settings.opsTraceFile;
  if (file.empty() || opsTrace) return opsTrace;
  if (file == "-") {
    opsTrace = stderr;
  } else {
    opsTrace = std::fopen(file.c_str(), "w");
    if (!opsTrace) FatalMessage(kExitUsage, "cannot write the ops trace file '" + file + "': " + std::strerror(errno));
  }
  return opsTrace;
}

void InstallCodeCache() { AtProcessEnd(FlushOpsTrace); }

namespace {

// "file:line: text" for the line that starts at p ("file:line:column: text" for an
// expression, the text from p on), then its decoded form, indented.
void TraceDecoded(CodePos p, bool expression, const std::string& ops) {
  CodePos start = p, end = p;
  while (start > 1 && Code[start - 1] != kLineFeed) --start;
  while (!AtImageEnd(end) && Code[end] != kLineFeed) ++end;
  SourcePlace place;
  if (!LocateCode(p, place))
    std::fprintf(opsTrace, "@%d:", int(p));
  else if (expression)
    std::fprintf(opsTrace, "%s:%d:%d:", place.file.c_str(), place.line, int(p - start + 1));
  else
    std::fprintf(opsTrace, "%s:%d:", place.file.c_str(), place.line);
  std::string text = Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(Code + p), size_t(end - p)));
  std::fprintf(opsTrace, "%s%s\n%s", text.empty() ? "" : " ", text.c_str(), ops.c_str());
}

}  // namespace

namespace code_cache_detail {
int32_t exprIndex[kPositions];
int32_t lineIndex[kPositions];
CodePos nextLine[kPositions];
CodePos jumpTarget[kPositions];
const DecodedOp* exprBase = nullptr;
DecodedOp lineOps[kLinePoolMax + 1 + kLineOpsMax];
int linePoolStarts = 0;
ReturnPlaces returnPlaces;
bool ready = false;
}  // namespace code_cache_detail
using namespace code_cache_detail;

const std::array<DecodedOpCode, 256> OperatorOp = MakeOperatorTable();

void SetCodeCacheSettings(CodeCacheSettings given) { settings = std::move(given); }

DecodedOpCode PairedOp(DecodedOpCode first, DecodedOpCode then) {
  for (const Pair& p : kPairs)
    if (p.first == first && p.then == then) return p.pair;
  return kOpNone;
}

LineKind LineKindAt(CodePos p) {
  switch (Code[p]) {
    case '$': return kLineStore;
    case 'P':
    case 'p': return kLinePush;
    case 'M':
    case 'm': return kLineMove;
    case '[': return kLinePrint;
    case '#': return kLineJump;
    case '*': return Code[p + 1] == '*' ? kLineReturn : kLineCall;
    case '?': return kLineSave;
    case '~': return kLineService;
    case kEndMark: return kLineEnd;
    default: return kLineSkip;
  }
}

const DecodedOp* code_cache_detail::Decode(CodePos p) {
  if (!ready) {
    exprPool.assign(1, DecodedOp{kOpNone});  // nothing is kept: the index stays all 0
  } else if (exprPool.size() > kPoolMax) {
    exprPool.assign(1, DecodedOp{kOpNone});
    std::fill_n(exprIndex, tablesEnd, 0);
  }
  DecodeRaw(p);
  size_t first = exprPool.size();
  AppendFused(exprPool);
  exprBase = exprPool.data();
  if (ready && p < tablesEnd) exprIndex[p] = int32_t(first);
  const DecodedOp* ops = exprBase + first;
  if (opsTrace) TraceDecoded(p, true, OpsText(ops, ExpressionEnd(ops), "  "));
  return ops;
}

int32_t DecodedLine(CodePos p, LineKind kind) {
  int32_t kept = lineIndex[p];
  if (kept != 0 && linePool[size_t(kept)].Kind() == kind) return kept;
  if (!ready) {
    linePool.Reset();  // nothing is kept: the index stays all 0
  } else if (linePool.size() > kLinePoolMax) {
    linePool.Reset();
    std::fill_n(lineIndex, tablesEnd, 0);
    ++linePoolStarts;
    kept = 0;
  }
  int32_t head = PutLine(p, kind);
  PairOps(size_t(head) + 1, linePool.size());
  if (ready && kept == 0 && p < tablesEnd) lineIndex[p] = head;
  if (opsTrace) TraceDecoded(p, false, OpsText(&linePool[size_t(head)], LineEnd(head), "  "));
  return head;
}

std::string DecodedLineText(int32_t head) { return OpsText(&linePool[size_t(head)], LineEnd(head), ""); }

std::string DecodedExpressionText(const DecodedOp* ops) { return OpsText(ops, ExpressionEnd(ops), ""); }

void PrepareCodeTables() {
  ForgetCodeTables();
  // Every scan stops on the closing marks, within the slack past them: no position further
  // on is asked for.
  tablesEnd = std::max(tablesEnd, std::min(CodePos(kPositions), CodeLen + kCodeSlack + 1));
  CodePos next = CodeLen - 1;  // past the last line feed: the end mark
  for (CodePos p = tablesEnd - 1; p >= 1; --p) {
    if (p <= CodeLen && Code[p] == kLineFeed) next = p + 1;
    nextLine[p] = next;
  }
  std::fill_n(jumpTarget, tablesEnd, 0);
  for (int i = 1; i <= LabelCount && i <= kLabelMax; ++i) {
    CodePos site = Labels[i].Site;
    if (site >= 1 && site <= CodeLen) jumpTarget[site] = Labels[i].Target;
  }
  OpenOpsTrace();
  ready = true;
}

void ForgetCodeTables() {
  ready = false;
  std::fill_n(exprIndex, tablesEnd, 0);
  std::fill_n(lineIndex, tablesEnd, 0);
  exprPool.assign(1, DecodedOp{kOpNone});
  linePool.Reset();
}

void ResetCodeCache() {
  ForgetCodeTables();
  std::fill_n(nextLine, tablesEnd, 0);
  std::fill_n(jumpTarget, tablesEnd, 0);
  tablesEnd = 0;
  exprBase = nullptr;
  linePoolStarts = 0;
  raw.clear();
  if (opsTrace && opsTrace != stderr)
    std::fclose(opsTrace);
  else
    FlushOpsTrace();
  opsTrace = nullptr;
  settings = {};
}

CodePos code_cache_detail::SearchLabels(CodePos p) {
  CodePos target = 0;
  for (int i = 1; i <= LabelCount && i <= kLabelMax; ++i)
    if (Labels[i].Site == p) target = Labels[i].Target;
  return target;
}
