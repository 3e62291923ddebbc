#include "interp/control_transfer.h"

#include "image/code_image.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"
#include "interp/memory_cells.h"
#include "interp/run_loop.h"
#include "interp/stacks.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

// Where a save statement's pairs go, as SaveCells finds it. Returns the entry after
// which the first new pair goes and sets m to the pairs the frame already holds; -1 for
// a frame that would pass the control stack.
int OpenSaveFrame(int count, int32_t& m) {
  int level = Level;
  m = 0;
  if (level == 1 || Ret[level - 1] > 0) {
    --level;
  } else {
    m = -Ret[level - 1];
    level -= 2;
  }
  if (level + 2 * count + 2 > kRetSize) return -1;
  return level;
}

}  // namespace

void ControlFull() {
  RunTimeError(RunError::StackOverflow,
               Format(TranslatedPlural("control stack: a call or save frame beyond its %d entry",
                                       "control stack: a call or save frame beyond its %d entries", kRetSize),
                      kRetSize));
}

void ReturnSlowly() {
  // The main program's bottom entry has no caller: returning from it ends the program,
  // as the end mark does (also after its own save frame has been written back).
  int level = Level;  // a local: the writes below could otherwise be taken to reach it
  if (level <= 1) EndOfProgram();
  --level;
  int32_t marker = Ret[level];
  if (marker > 0) {  // the caller's return entry; positions are positive
    Level = level;
    return;
  }
  // A save marker -c (0 for a frame of no pairs): write the pairs back, last first.
  --level;
  for (int32_t i = 0; i < -marker; ++i) {
    Level = level;
    if (level < 2) RunTimeError(RunError::StackUnderflow, _("control stack: a save frame reaching below its bottom"));
    int32_t address = Ret[level - 1];
    Value value = Value(Ret[level]);
    WriteCell(address, value);
    level -= 2;
  }
  Level = level;
  if (level < 1) EndOfProgram();
}

void SaveCellsSlowly(int count, CodePos at) {
  int32_t m;
  int level = OpenSaveFrame(count, m);
  if (level < 0) ControlFull();
  for (int j = count; j >= 1; --j) {
    Value a = Stack[j];
    Ret[++level] = a;
    Level = level;  // a port read may end the run: the frame so far is in place
    Ret[++level] = ReadCell(a);
  }
  Ret[++level] = -(m + count);
  Ret[++level] = at;
  Level = level;
}

void ScanCall() {
  CodePos p = Ret[Level];
  bool holds = true;
  for (;; ++p) {
    uint8_t b = Code[p];
    if (b == '<') break;
    if (b == '(') {
      p = EvalExpression(p);
      if (!ClosedAt(p)) break;
      if (Sp < 1) RunTimeError(RunError::StackUnderflow, _("evaluation stack: the jump condition ends empty"));
      holds = Stack[Sp] == 0;
    } else if (b == '[') {
      if (holds) {
        p = EvalExpression(p);
        if (!ClosedAt(p)) break;
        PushValues(Sp);
      } else if (!SkipToClose(p)) {
        break;
      }
    } else if (AtImageEnd(p)) {
      break;
    }
  }
  Ret[Level] = p;
  if (Code[p] != '<' || !holds) return;
  CodePos target = JumpTargetAt(p);
  if (target == 0) return;
  std::ptrdiff_t level = Level;
  if (!EnterCall(level, p, target)) ControlFull();
}
