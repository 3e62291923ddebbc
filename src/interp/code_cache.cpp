#include "interp/code_cache.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kPositions = sizeof Code;  // one entry per byte of Code, slack included

std::vector<DecodedOp> pool;     // every decoded expression, each ending with End; [0] unused
std::vector<DecodedOp> raw;      // scratch: one expression before fusing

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

// Appends raw to the pool, fusing the common runs of a new cell, a literal, a fetch
// from memory and an arithmetic operator.
void AppendFused() {
  size_t n = raw.size();
  auto code = [&](size_t i) { return i < n ? raw[i].code : kOpNone; };
  for (size_t i = 0; i < n;) {
    const DecodedOp& a = raw[i];
    if (a.code == kOpNewCell && code(i + 1) == kOpLit) {
      Value k = raw[i + 1].lit;
      if (code(i + 2) == kOpFetch && IsMemoryCell(k)) {
        DecodedOpCode f = Fused(code(i + 3), kOpAddCell, kOpSubCell, kOpMulCell, kOpNone, kOpNone);
        if (f != kOpNone) {
          pool.push_back({f, k, 0});
          i += 4;
        } else {
          pool.push_back({kOpNewCellValue, k, 0});
          i += 3;
        }
        continue;
      }
      DecodedOpCode f = Fused(code(i + 2), kOpAddLit, kOpSubLit, kOpMulLit, kOpDivLit, kOpRemLit);
      DecodedOpCode after = code(i + 3);
      if (f == kOpSubLit && (after == kOpLogicalNot || after == kOpSign)) {
        pool.push_back({after == kOpLogicalNot ? kOpSubLitNot : kOpSubLitSign, k, 0});
        i += 4;
      } else if (f != kOpNone) {
        pool.push_back({f, k, 0});
        i += 3;
      } else {
        pool.push_back({kOpNewLit, k, 0});
        i += 2;
      }
      continue;
    }
    if (a.code == kOpLit && code(i + 1) == kOpFetch && IsMemoryCell(a.lit)) {
      pool.push_back({kOpLitCell, a.lit, 0});
      i += 2;
      continue;
    }
    pool.push_back(a);
    ++i;
  }
}

}  // namespace

namespace code_cache_detail {
int32_t exprIndex[kPositions];
LineStart nextLine[kPositions];
CodePos jumpTarget[kPositions];
const DecodedOp* poolBase = nullptr;
bool ready = false;
}  // namespace code_cache_detail
using namespace code_cache_detail;

const std::array<DecodedOpCode, 256> OperatorOp = MakeOperatorTable();

const char* DecodedOpName(DecodedOpCode code) {
  static const char* const kNames[] = {
#define ZIRKO_OP_NAME(name, byte1, byte2, what) #name,
      ZIRKO_DECODED_OPS(ZIRKO_OP_NAME)
#undef ZIRKO_OP_NAME
  };
  return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : "?";
}

const DecodedOp* code_cache_detail::Decode(CodePos p) {
  if (!ready) pool.assign(1, DecodedOp{});
  DecodeRaw(p);
  size_t first = pool.size();
  AppendFused();
  poolBase = pool.data();
  if (ready) exprIndex[p] = int32_t(first);
  return poolBase + first;
}

void PrepareCodeTables() {
  std::memset(exprIndex, 0, sizeof exprIndex);
  pool.assign(1, DecodedOp{});  // index 0 means "not decoded"
  CodePos next = CodeLen - 1;   // past the last line feed: the end mark
  for (CodePos p = CodePos(kPositions) - 1; p >= 1; --p) {
    if (p <= CodeLen && Code[p] == kLineFeed) next = p + 1;
    nextLine[p] = {next, Code[next]};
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
  pool.assign(1, DecodedOp{});
}

CodePos code_cache_detail::SearchLabels(CodePos p) {
  CodePos target = 0;
  for (int i = 1; i <= LabelCount && i <= kLabelMax; ++i)
    if (Labels[i].Site == p) target = Labels[i].Target;
  return target;
}
