// The decoder: the image's bytes into decoded operations, an expression at a time into a
// pool and a line at a time into the line pool, the common runs fused and pairs made.
#include <cstdint>
#include <vector>

#include "image/code_image.h"
#include "interp/code_cache_parts.h"
#include "interp/evaluator.h"
#include "interp/services.h"

namespace code_cache_detail {
namespace {

std::vector<DecodedOp> raw;  // scratch: one expression before fusing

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
    DecodedOpCode cellForm = CellForm(second);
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
    StackEffect effect = OpStackEffect(linePool[i].code);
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
    const Service number{linePool[first].Literal()};
    service = number == Service::FileReadByte    ? kOpServiceReadByte
              : number == Service::FileWriteByte ? kOpServiceWriteByte
                                                 : kOpService;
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

}  // namespace

void DecodeExpressionInto(std::vector<DecodedOp>& pool, CodePos p) {
  DecodeRaw(p);
  AppendFused(pool);
}

int32_t DecodeLineInto(CodePos p, LineKind kind) {
  int32_t head = PutLine(p, kind);
  PairOps(size_t(head) + 1, linePool.size());
  return head;
}

}  // namespace code_cache_detail

void DecodeExpressionApart(CodePos p, std::vector<DecodedOp>& ops) {
  ops.clear();
  code_cache_detail::DecodeExpressionInto(ops, p);
}
