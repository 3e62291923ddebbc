// The pools of decoded forms, the indexes that keep them by position, and the position
// tables (line starts, jump targets) built when the run starts.
#include "interp/code_cache.h"

#include <algorithm>
#include <vector>

#include "image/code_image.h"
#include "interp/code_cache_parts.h"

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
LinePoolOps linePool;
}  // namespace code_cache_detail
using namespace code_cache_detail;

const DecodedOp* code_cache_detail::Decode(CodePos p) {
  if (!ready) {
    exprPool.assign(1, DecodedOp{kOpNone});  // nothing is kept: the index stays all 0
  } else if (exprPool.size() > kPoolMax) {
    exprPool.assign(1, DecodedOp{kOpNone});
    std::fill_n(exprIndex, tablesEnd, 0);
  }
  size_t first = exprPool.size();
  DecodeExpressionInto(exprPool, p);
  exprBase = exprPool.data();
  if (ready && p < tablesEnd) exprIndex[p] = int32_t(first);
  const DecodedOp* ops = exprBase + first;
  TraceDecodedExpression(p, ops);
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
  int32_t head = DecodeLineInto(p, kind);
  if (ready && kept == 0 && p < tablesEnd) lineIndex[p] = head;
  TraceDecodedLine(p, head);
  return head;
}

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
  ResetOpsTrace();
}

CodePos code_cache_detail::SearchLabels(CodePos p) {
  CodePos target = 0;
  for (int i = 1; i <= LabelCount && i <= kLabelMax; ++i)
    if (Labels[i].Site == p) target = Labels[i].Target;
  return target;
}
