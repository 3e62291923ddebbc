/*
 * Points executorLoopInstead at a wrapper that picks the Run instantiation by whether stops is
 * null.
 */
#include "hand_out_loop.h"

#include "interp/executor.h"
#include "interp/executor_loop.h"

namespace {

CodePos RunHandingOut(const DecodedOp* op, int sp, int count, const uint8_t* stops) {
  if (stops) return executor_detail::Run<true, true>(op, sp, count, stops);
  return executor_detail::Run<false, true>(op, sp, count, stops);
}

}  // namespace

HandOutLoop::HandOutLoop() { executorLoopInstead = RunHandingOut; }
// Sets null, not the earlier value, so two lifetimes must not overlap.
HandOutLoop::~HandOutLoop() { executorLoopInstead = nullptr; }
