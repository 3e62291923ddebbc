// The tables made from the operation list (ZIRKO_DECODED_OPS, ZIRKO_PAIRED_OPS): names,
// slots, stack effects, operator bytes, pairs and fused cell forms, all built at compile time.
#include <array>
#include <iterator>
#include <string_view>

#include "image/code_image.h"
#include "interp/code_cache_parts.h"

namespace code_cache_detail {
namespace {

// Indexed by operation code: the listed operations come first, then the pairs. MakeCellForms
// compares these strings, so renaming an operation can change more than the printed trace.
constexpr std::string_view kOpNames[] = {
#define ZIRKO_OP_NAME(name, ...) #name,
    ZIRKO_DECODED_OPS(ZIRKO_OP_NAME)
#undef ZIRKO_OP_NAME
#define ZIRKO_PAIR_STRING(...) ZIRKO_STRING(ZIRKO_PAIR_NAME(__VA_ARGS__)),
#define ZIRKO_STRING(name) ZIRKO_STRING_(name)  // name expanded first
#define ZIRKO_STRING_(name) #name
        ZIRKO_PAIRED_OPS(ZIRKO_PAIR_STRING)
#undef ZIRKO_STRING_
#undef ZIRKO_STRING
#undef ZIRKO_PAIR_STRING
};
// OpName indexes without a range check, so a code left without a name must stop the build.
static_assert(std::size(kOpNames) == kOpCodes);
// Only listed operations have a row here; OpSlots reaches a pair's slots through the pair's first
// operation.
constexpr Slots kListedSlots[] = {
#define ZIRKO_OP_SLOTS(name, byte1, byte2, stack, a, b, ...) {Slot::a, Slot::b},
    ZIRKO_DECODED_OPS(ZIRKO_OP_SLOTS)
#undef ZIRKO_OP_SLOTS
};
constexpr std::array<StackEffect, kOpCodes> MakeStackEffects() {
  std::array<StackEffect, kOpCodes> t{};
  // The list below fills only the first kListedOps entries, so the pairs' codes keep Varies.
  for (auto& effect : t) effect = stack_effect::Varies;
  size_t i = 0;
#define ZIRKO_OP_STACK(name, byte1, byte2, stack, ...) t[i++] = stack_effect::stack;
  ZIRKO_DECODED_OPS(ZIRKO_OP_STACK)
#undef ZIRKO_OP_STACK
  return t;
}
constexpr std::array<StackEffect, kOpCodes> kStackEffects = MakeStackEffects();
constexpr size_t kListedOps = std::size(kListedSlots);  // the pairs' codes follow

// A zero in byte1 or byte2 adds no entry, and a byte that no operation claims stays kOpNone. If
// two operations claimed one byte, the later in the list would win. The cast to uint8_t keeps a
// character above 127 from becoming a negative index.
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
#define ZIRKO_PAIR_ENTRY(...)                                                                       \
  {ZIRKO_PASTE(kOp, ZIRKO_PAIR_FIRST(__VA_ARGS__)), ZIRKO_PASTE(kOp, ZIRKO_PAIR_THEN(__VA_ARGS__)), \
   ZIRKO_PASTE(kOp, ZIRKO_PAIR_NAME(__VA_ARGS__))},
    ZIRKO_PAIRED_OPS(ZIRKO_PAIR_ENTRY)
#undef ZIRKO_PAIR_ENTRY
};

// Matches by name: the form for "AddLit" is the listed operation called "Cell" plus "AddLit". A
// listed operation without such a partner keeps the value 0, and so does each pair.
constexpr std::array<DecodedOpCode, kOpCodes> MakeCellForms() {
  std::array<DecodedOpCode, kOpCodes> forms{};
  for (size_t f = 0; f < kListedOps; ++f)
    for (size_t c = 0; c < kListedOps; ++c)
      if (kOpNames[c].starts_with("Cell") && kOpNames[c].substr(4) == kOpNames[f]) forms[f] = DecodedOpCode(c);
  return forms;
}
constexpr std::array<DecodedOpCode, kOpCodes> kCellForms = MakeCellForms();
// A partner whose name stopped matching would leave 0 without an error; these two samples turn
// that into a failed build.
static_assert(kCellForms[kOpAddLit] == kOpCellAddLit && kCellForms[kOpSubLitSign] == kOpCellSubLitSign);

constexpr std::string_view kSlotNames[] = {
#define ZIRKO_SLOT_NAME(name, printed, what) printed,
    ZIRKO_SLOTS(ZIRKO_SLOT_NAME)
#undef ZIRKO_SLOT_NAME
};
constexpr std::string_view kKindNames[] = {
#define ZIRKO_LINE_KIND_NAME(name, printed) printed,
    ZIRKO_LINE_KINDS(ZIRKO_LINE_KIND_NAME)
#undef ZIRKO_LINE_KIND_NAME
};

}  // namespace

std::string_view OpName(DecodedOpCode code) { return kOpNames[code]; }
// Pair codes run in the order of kPairs, so code kListedOps + 2 reads kPairs[2]. The first of a
// pair must itself be a listed operation, or the index would pass the end of kListedSlots.
Slots OpSlots(DecodedOpCode code) { return kListedSlots[code < kListedOps ? code : kPairs[code - kListedOps].first]; }
StackEffect OpStackEffect(DecodedOpCode code) { return kStackEffects[code]; }
DecodedOpCode CellForm(DecodedOpCode code) { return kCellForms[code]; }
std::string_view SlotName(Slot slot) { return kSlotNames[int(slot)]; }
std::string_view LineKindName(int32_t kind) {
  // The empty name for a kind out of range makes AppendSlot print the plain number instead.
  return kind >= 0 && size_t(kind) < std::size(kKindNames) ? kKindNames[kind] : "";
}

}  // namespace code_cache_detail

const std::array<DecodedOpCode, 256> OperatorOp = code_cache_detail::MakeOperatorTable();

DecodedOpCode PairedOp(DecodedOpCode first, DecodedOpCode then) {
  // Order counts: a pair is found only with its operations in the order they run.
  for (const code_cache_detail::Pair& p : code_cache_detail::kPairs)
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
    // The only case that needs a second byte: "**" returns, while '*' before anything else calls.
    case '*': return Code[p + 1] == '*' ? kLineReturn : kLineCall;
    case '?': return kLineSave;
    case '~': return kLineService;
    case kEndMark: return kLineEnd;
    default: return kLineSkip;
  }
}
