// What the code cache's four files share, and nothing else includes: the tables made from
// the operation list (code_tables.cpp), the decoder (code_decoder.cpp), the pools and
// position tables (code_cache.cpp), the printer and the ops trace (code_printer.cpp).
#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "interp/code_cache.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace code_cache_detail {

// The tables (code_tables.cpp), by operation code.
struct Slots {
  Slot a, b;
};
std::string_view OpName(DecodedOpCode code);
Slots OpSlots(DecodedOpCode code);  // a pair's are its first's
// Pairs are never counted (KnownDepth runs before they are made): Varies.
StackEffect OpStackEffect(DecodedOpCode code);
// The operation that does BeginCell and then code (CellF for F), or kOpNone.
DecodedOpCode CellForm(DecodedOpCode code);
std::string_view SlotName(Slot slot);
std::string_view LineKindName(int32_t kind);  // empty for a value that is no kind

// The line pool's operations in lineOps, with the few vector operations the decoder uses.
class LinePoolOps {
 public:
  size_t size() const { return n_; }
  DecodedOp& operator[](size_t i) { return lineOps[i]; }
  DecodedOp& back() { return (*this)[n_ - 1]; }
  void push_back(const DecodedOp& op) { insert(n_, op); }
  void pop_back() { --n_; }
  void resize(size_t n) { n_ = n; }  // only ever shrinks it
  void insert(size_t at, const DecodedOp& op) {
    // Cannot happen (one line adds at most kLineOpsMax); if it ever did, stop cleanly.
    if (n_ >= std::size(lineOps)) RunTimeError(RunError::OutOfMemory, _("the decoded program outgrew its pool"));
    std::copy_backward(lineOps + at, lineOps + n_, lineOps + n_ + 1);
    lineOps[at] = op;
    ++n_;
  }
  void erase(size_t at) {
    std::copy(lineOps + at + 1, lineOps + n_, lineOps + at);
    --n_;
  }
  // Empty again; the return sites, which point into it, are forgotten with it.
  void Reset() {
    lineOps[0] = DecodedOp{kOpNone};
    n_ = 1;
    for (CodePos& at : returnPlaces.at) at = kNoReturnPlace;
  }

 private:
  size_t n_ = 1;
};
extern LinePoolOps linePool;  // code_cache.cpp

// The decoder (code_decoder.cpp).
// Appends the expression at p to pool, ending with End.
void DecodeExpressionInto(std::vector<DecodedOp>& pool, CodePos p);
// Appends the line at p, decoded as kind, to the line pool, headed by Line and with its
// pairs made; returns the head's index.
int32_t DecodeLineInto(CodePos p, LineKind kind);

// The printer (code_printer.cpp): with an ops trace open, the form just decoded from p, of
// the line headed at head or of the expression at ops.
void TraceDecodedLine(CodePos p, int32_t head);
void TraceDecodedExpression(CodePos p, const DecodedOp* ops);
// As at the start of the process: the ops trace closed (or stderr flushed), no settings.
void ResetOpsTrace();

}  // namespace code_cache_detail
