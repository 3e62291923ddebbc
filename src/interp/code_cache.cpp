#include "interp/code_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/process.h"
#include "interp/evaluator.h"

namespace {

constexpr size_t kPositions = sizeof Code;  // one entry per byte of Code, slack included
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
    if (n_ >= std::size(code_cache_detail::lineOps)) RunTimeError(203, "the decoded program outgrew its pool");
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
    code_cache_detail::lineOps[0] = DecodedOp{};
    n_ = 1;
    for (auto& place : code_cache_detail::returnPlace) place = {};
  }

 private:
  size_t n_ = 1;
};
LinePoolOps linePool;
std::vector<DecodedOp> raw;  // scratch: one expression before fusing

constexpr std::array<DecodedOpCode, 256> MakeOperatorTable() {
  std::array<DecodedOpCode, 256> t{};
  for (auto& op : t) op = kOpNone;
#define ZIRKO_OP_BYTES(name, byte1, byte2, what) \
  if (byte1) t[uint8_t(byte1)] = kOp##name;      \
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
bool IsMemoryCell(Value a) { return a >= 3 && a <= kMemCells; }

void Emit(DecodedOpCode code, Value lit = 0, CodePos pos = 0) { raw.push_back({code, lit, pos}); }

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
      if (length == 1) Emit(kOpLit, Code[start]);
      else Emit(kOpQuote, Value(length), start);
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

DecodedOpCode Fused(DecodedOpCode op, DecodedOpCode add, DecodedOpCode sub, DecodedOpCode mul,
                    DecodedOpCode div, DecodedOpCode rem) {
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
      Value k = raw[i + 1].lit;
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
    if (a.code == kOpLit && code(i + 1) == kOpFetch && IsMemoryCell(a.lit)) {
      out.push_back({kOpLitCell, a.lit, 0});
      i += 2;
      continue;
    }
    out.push_back(a);
    ++i;
  }
}

// Line decoding: appends to linePool.
void Put(DecodedOpCode code, Value lit = 0, CodePos pos = 0) { linePool.push_back({code, lit, pos}); }

// A statement operation that ends the line, with its link.
void PutLast(DecodedOpCode code, CodePos at, Value lit = 0) {
  Put(code, lit, at);
  Put(kOpLink);
}

// The operation that does BeginCell and then op, when there is one.
DecodedOpCode CellFused(DecodedOpCode op) {
  switch (op) {
    case kOpAddLit: return kOpCellAddLit;
    case kOpSubLit: return kOpCellSubLit;
    case kOpMulLit: return kOpCellMulLit;
    case kOpDivLit: return kOpCellDivLit;
    case kOpRemLit: return kOpCellRemLit;
    case kOpAddCell: return kOpCellAddCell;
    case kOpSubCell: return kOpCellSubCell;
    case kOpMulCell: return kOpCellMulCell;
    case kOpSubLitNot: return kOpCellSubLitNot;
    case kOpSubLitSign: return kOpCellSubLitSign;
    default: return kOpNone;
  }
}

// Appends the expression at p as a line's: a Begin (merged into a first operation that
// overwrites the cell Begin sets) unless begun already, then its operations. Returns
// where it stopped.
CodePos PutExpression(CodePos p, bool begin) {
  DecodeRaw(p);
  CodePos end = raw.back().pos;
  raw.pop_back();  // the End
  size_t first = linePool.size();
  AppendFused(linePool);
  if (begin) {
    DecodedOp* f = first < linePool.size() ? &linePool[first] : nullptr;
    DecodedOpCode second = first + 1 < linePool.size() ? linePool[first + 1].code : kOpNone;
    DecodedOpCode cellFused = CellFused(second);
    if (f && f->code == kOpLitCell && cellFused != kOpNone) {
      // A cell and an operation with its own operand: one operation with two.
      *f = {cellFused, f->lit, CodePos(linePool[first + 1].lit)};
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

// From p to the next ']', as a skipped list is passed over; false when the image ends
// first (p is then there).
bool SkipToClose(CodePos& p) {
  while (Code[p] != ']') {
    if (AtImageEnd(p)) return false;
    ++p;
  }
  return true;
}

// How many cells the line's operations from first to before last leave on the stack,
// when every one of them is known to leave a fixed number of cells; -1 otherwise.
int KnownDepth(size_t first, size_t last) {
  int depth = 0;
  for (size_t i = first; i < last; ++i) {
    switch (linePool[i].code) {
      case kOpBegin: case kOpBeginLit: case kOpBeginCell: case kOpBeginTake:
      case kOpCellAddLit: case kOpCellSubLit: case kOpCellMulLit: case kOpCellDivLit:
      case kOpCellRemLit: case kOpCellAddCell: case kOpCellSubCell: case kOpCellMulCell:
      case kOpCellSubLitNot: case kOpCellSubLitSign:
        depth = 1;
        break;
      case kOpNewCell: case kOpNewLit: case kOpNewCellValue:
        ++depth;
        break;
      case kOpAdd: case kOpSub: case kOpMul: case kOpDiv: case kOpRem: case kOpPow:
      case kOpAnd: case kOpOr: case kOpXor:
        if (depth < 2) return -1;
        --depth;
        break;
      case kOpLit: case kOpComplement: case kOpLogicalNot: case kOpSign: case kOpSqrt:
      case kOpRandom: case kOpFetch: case kOpSegment: case kOpPassParam: case kOpTakeParam:
      case kOpLitCell: case kOpAddLit: case kOpSubLit: case kOpMulLit: case kOpDivLit:
      case kOpRemLit: case kOpAddCell: case kOpSubCell: case kOpMulCell: case kOpSubLitNot:
      case kOpSubLitSign: case kOpAddTake:
        if (depth < 1) return -1;
        break;
      default:
        return -1;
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
  Value address = linePool[first].lit;
  if (literal) linePool.resize(first);
  else Put(kOpAddress);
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
    Value v = linePool[values].lit;
    linePool.resize(values - 1);  // the Address too
    PutLast(kOpStoreLit, end, v);
  } else if (literal && IsMemoryCell(address) && KnownDepth(values, linePool.size()) == 1) {
    PutLast(kOpStoreCell, end, address);
  } else {
    PutLast(literal ? kOpStoreAt : kOpStore, end, literal ? address : 0);
  }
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
  size_t last = linePool.size() - 2;
  if (linePool[last].code != kOpSave || last == first) return;
  for (size_t i = first; i < last; ++i) {
    DecodedOpCode want = i == first ? kOpBeginLit : kOpNewLit;
    if (linePool[i].code != want || !IsMemoryCell(linePool[i].lit)) return;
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
      if (conditional) linePool[skip].lit = Value(linePool.size() - skip - 1);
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
  DecodedOpCode transfer = isCall ? (fuse ? kOpCondCall : conditional ? kOpCallIf : kOpCall)
                                  : (fuse ? kOpCondJump : conditional ? kOpJumpIf : kOpJump);
  PutLast(transfer, target);
  // The '<', where a failed condition goes on, and a call's return entry.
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
      DecodedOp& push = linePool[linePool.size() - 2];
      if (push.code == kOpPush && KnownDepth(first, linePool.size() - 2) == 1) push.code = kOpPushOne;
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
    case kLineService: Put(kOpService, 0, p); break;
    case kLineEnd: Put(kOpEndMark); break;
  }
  return head;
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
ReturnPlace returnPlace[kRetSize + 1];
bool ready = false;
}  // namespace code_cache_detail
using namespace code_cache_detail;

const std::array<DecodedOpCode, 256> OperatorOp = MakeOperatorTable();

DecodedOpCode PairedOp(DecodedOpCode first, DecodedOpCode then) {
  for (const Pair& p : kPairs)
    if (p.first == first && p.then == then) return p.pair;
  return kOpNone;
}

LineKind LineKindAt(CodePos p) {
  switch (Code[p]) {
    case '$': return kLineStore;
    case 'P': case 'p': return kLinePush;
    case 'M': case 'm': return kLineMove;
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
    exprPool.assign(1, DecodedOp{});  // nothing is kept: the index stays all 0
  } else if (exprPool.size() > kPoolMax) {
    exprPool.assign(1, DecodedOp{});
    std::memset(exprIndex, 0, sizeof exprIndex);
  }
  DecodeRaw(p);
  size_t first = exprPool.size();
  AppendFused(exprPool);
  exprBase = exprPool.data();
  if (ready) exprIndex[p] = int32_t(first);
  return exprBase + first;
}

int32_t DecodedLine(CodePos p, LineKind kind) {
  int32_t kept = lineIndex[p];
  if (kept != 0 && linePool[size_t(kept)].lit == kind) return kept;
  if (!ready) {
    linePool.Reset();  // nothing is kept: the index stays all 0
  } else if (linePool.size() > kLinePoolMax) {
    linePool.Reset();
    std::memset(lineIndex, 0, sizeof lineIndex);
    ++linePoolStarts;
    kept = 0;
  }
  int32_t head = PutLine(p, kind);
  PairOps(size_t(head) + 1, linePool.size());
  if (ready && kept == 0) lineIndex[p] = head;
  return head;
}

void PrepareCodeTables() {
  std::memset(exprIndex, 0, sizeof exprIndex);
  std::memset(lineIndex, 0, sizeof lineIndex);
  exprPool.assign(1, DecodedOp{});
  linePool.Reset();
  CodePos next = CodeLen - 1;  // past the last line feed: the end mark
  for (CodePos p = CodePos(kPositions) - 1; p >= 1; --p) {
    if (p <= CodeLen && Code[p] == kLineFeed) next = p + 1;
    nextLine[p] = next;
  }
  std::memset(jumpTarget, 0, sizeof jumpTarget);
  for (int i = 1; i <= LabelCount && i <= kLabelMax; ++i) {
    CodePos site = Labels[i].Site;
    if (site >= 1 && site <= CodeLen) jumpTarget[site] = Labels[i].Target;
  }
  ready = true;
}

void ForgetCodeTables() {
  ready = false;
  std::memset(exprIndex, 0, sizeof exprIndex);
  std::memset(lineIndex, 0, sizeof lineIndex);
  exprPool.assign(1, DecodedOp{});
  linePool.Reset();
}

CodePos code_cache_detail::SearchLabels(CodePos p) {
  CodePos target = 0;
  for (int i = 1; i <= LabelCount && i <= kLabelMax; ++i)
    if (Labels[i].Site == p) target = Labels[i].Target;
  return target;
}
