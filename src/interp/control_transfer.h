// Jumps #(c)<L>, calls *(c)[args]<P>, the return ** and the save statement ?[cells].
// The control stack holds 100 entries: a call or save frame beyond them is run-time
// error 202. A reference without a label does nothing, for a call as for a jump; a '['
// before the '<' of a jump is skipped to its ']'. An empty save list makes a frame of no
// pairs (its marker is 0, which the return reads as a marker: positions are positive).
// A return in the main program writes back its own frame, then ends the program as the
// end mark does.
#pragma once
#include "core/limits.h"
#include "core/machine_state.h"
#include "interp/memory_cells.h"

// The handlers: each runs the decoded form of its statement at the current position.
void DoJump(bool isCall);
void DoReturn();
void DoSave();

// The statements' work once their lists are evaluated (the executor runs it). Inline:
// calls, returns and saves make up much of a program's run.
[[noreturn]] void ControlFull();
// The rare ways of the two below, each the whole statement from the start: a save or a
// return through the console ports, a return from the main program or through entries
// that are not a frame.
void SaveCellsSlowly(int count, CodePos at);
void ReturnSlowly();

// A call from the '<' at from to target: the current entry keeps from as the return
// entry, a new one above it holds target.
inline void EnterCall(CodePos from, CodePos target) {
  int level = Level;
  if (level >= kRetSize) ControlFull();
  Ret[level] = from;
  Ret[level + 1] = target;
  Level = level + 1;
}

// The return: unwinds the save frame, if any, down to the caller's return entry.
inline void ReturnFromCall() {
  int level = Level;  // a local: the writes to Ret could otherwise be taken to reach it
  if (level > 1 && Ret[level - 1] > 0) {  // the caller's return entry: no frame
    Level = level - 1;
    return;
  }
  // The common frame: a marker -c with its c pairs and the caller's entry below, every
  // address a memory cell. Anything else goes the slow way, from the start.
  int32_t pairs = level > 1 ? -Ret[level - 1] : -1;
  bool plain = pairs >= 0 && pairs < kRetSize && level - 2 * pairs >= 3;
  for (int i = 0; plain && i < pairs; ++i) plain = IsMemoryCell(Ret[level - 3 - 2 * i]);
  if (!plain) return ReturnSlowly();
  // Last saved first, so a cell saved twice ends with its first saved value.
  for (int i = 0; i < pairs; ++i) SetMemoryCell(Ret[level - 3 - 2 * i], Value(Ret[level - 2 - 2 * i]));
  Level = level - 2 - 2 * pairs;
}

// Saves the cells Stack[1..count] and leaves the current position on at.
inline void SaveCells(int count, CodePos at) {
  int level = Level;
  int32_t m = 0;
  // Below the current position lies the caller's return entry (no frame yet; the main
  // program acts as if one lay below Ret[1]) or the marker of the frame to extend. A
  // marker of 0 is a frame of no pairs, made by an empty save list.
  if (level == 1 || Ret[level - 1] > 0) {
    --level;
  } else {
    m = -Ret[level - 1];
    level -= 2;
  }
  if (level + 2 * count + 2 > kRetSize) ControlFull();
  for (int j = 1; j <= count; ++j)
    if (!IsMemoryCell(Stack[j])) return SaveCellsSlowly(count, at);  // reads a port
  for (int j = count; j >= 1; --j) {
    Value a = Stack[j];
    Ret[++level] = a;
    Ret[++level] = MemoryCell(a);
  }
  Ret[++level] = -(m + count);
  Ret[++level] = at;
  Level = level;
}

// A call scanned byte by byte from the current position, for the lines whose argument
// list reads to another place when it is skipped than when it is evaluated.
void ScanCall();
