#include "interp/executor.h"

#include "interp/executor_loop.h"

namespace {

// The web build's loop hands the operations that can wait out to its caller
// (executor_loop.h); the native build's carries them out itself.
#ifdef ZIRKO_EXECUTOR_HANDS_OUT_WAITS
constexpr bool kHandsOut = true;
#else
constexpr bool kHandsOut = false;
#endif

template <bool kStops>
CodePos RunFrom(const DecodedOp* op, int sp, int count, const uint8_t* stops) {
  if (executorLoopInstead) [[unlikely]]
    return executorLoopInstead(op, sp, count, stops);
  return executor_detail::Run<kStops, kHandsOut>(op, sp, count, stops);
}

}  // namespace

ExecutorLoop executorLoopInstead = nullptr;

void RunLines(int count) {
  int32_t line = DecodedLine(Ret[Level]);
  RunFrom<false>(LinePool() + line + 1, Sp, count, nullptr);
}

void RunLinesUntil(int count, const uint8_t* stops) {
  int32_t line = DecodedLine(Ret[Level]);
  RunFrom<true>(LinePool() + line + 1, Sp, count, stops);
}

void RunStatement(LineKind kind) {
  int32_t line = DecodedLine(Ret[Level], kind);
  RunFrom<false>(LinePool() + line + 1, Sp, 1, nullptr);
}

CodePos RunExpression(const DecodedOp* ops, int sp) { return RunFrom<false>(ops, sp, 1, nullptr); }
