#include "interp/control_transfer.h"

#include "core/machine_state.h"
#include "core/process.h"
#include "core/run_loop.h"
#include "interp/code_cache.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void ControlFull() {
  RunTimeError(202, "control stack: a call or save frame beyond its 100 entries");
}

// From p to the next ']'; false when the image ends first (the position is then there).
bool SkipToClose(CodePos& p) {
  while (Code[p] != ']') {
    if (AtImageEnd(p)) return false;
    ++p;
  }
  return true;
}

}  // namespace

void DoJump(bool isCall) {
  CodePos p = Ret[Level];
  bool holds = true;
  for (;; ++p) {
    uint8_t b = Code[p];
    if (b == '<') break;
    if (b == '(') {
      p = EvalExpression(p);
      if (!ClosedAt(p)) break;
      if (Sp < 1) RunTimeError(201, "evaluation stack: the jump condition ends empty");
      holds = Stack[Sp] == 0;
    } else if (b == '[') {
      // A jump's "[" is skipped like the argument list of a call whose condition fails.
      if (isCall && holds) {
        p = EvalExpression(p);
        if (!ClosedAt(p)) break;
        PushValueList();
      } else if (!SkipToClose(p)) {
        break;
      }
    } else if (AtImageEnd(p)) {
      break;
    }
  }
  Ret[Level] = p;
  if (Code[p] != '<' || !holds) return;
  // A reference without a label goes nowhere: execution goes on with the next line.
  CodePos target = JumpTargetAt(p);
  if (target == 0) return;
  if (isCall) {
    if (Level >= kRetSize) ControlFull();
    ++Level;  // the caller's entry keeps the '<' as its return entry
  }
  Ret[Level] = target;
}

void DoReturn() {
  // The main program's bottom entry has no caller: returning from it ends the program,
  // as the end mark does (also after its own save frame has been written back).
  if (Level <= 1) EndOfProgram();
  --Level;
  if (Ret[Level] > 0) return;  // the caller's return entry; positions are positive
  // A save marker -c (0 for a frame of no pairs): write the pairs back, last first.
  int32_t pairs = -Ret[Level];
  --Level;
  for (int32_t i = 0; i < pairs; ++i) {
    if (Level < 2) RunTimeError(201, "control stack: a save frame reaching below its bottom");
    WriteCell(Ret[Level - 1], Value(Ret[Level]));
    Level -= 2;
  }
  if (Level < 1) EndOfProgram();
}

void DoSave() {
  CodePos p = Ret[Level];
  while (Code[p] != '[') {
    if (AtImageEnd(p)) {
      Ret[Level] = p;
      return;
    }
    ++p;
  }
  p = EvalExpression(p + 1);
  if (!ClosedAt(p)) {
    Ret[Level] = p;
    return;
  }
  int n = Sp;
  int32_t m = 0;
  // Below the current position lies the caller's return entry (no frame yet; the main
  // program acts as if one lay below Ret[1]) or the marker of the frame to extend. A
  // marker of 0 is a frame of no pairs, made by an empty save list.
  if (Level == 1 || Ret[Level - 1] > 0) {
    --Level;
  } else {
    m = -Ret[Level - 1];
    Level -= 2;
  }
  if (Level + 2 * n + 2 > kRetSize) ControlFull();
  for (int j = n; j >= 1; --j) {
    Value a = Stack[j];
    Ret[++Level] = a;
    Ret[++Level] = a >= 3 && a <= kMemCells ? Value(Mem[2 * a] | (Mem[2 * a + 1] << 8)) : ReadCell(a);
  }
  Ret[++Level] = -(m + n);
  Ret[++Level] = p;
}
