/*
 * Holds the interpreter's stacks and empties them together.
 */
#include "interp/stacks.h"

Value Stack[kStackSize + 1];
int Sp = 0;
Value PStack[kPStackSize + 1];
int Pp = 0;
CodePos Ret[kRetSize + 1];
int Level = 0;

void ResetStacks() {
  for (auto& s : Stack) s = 0;
  for (auto& s : PStack) s = 0;
  // Includes Ret[0], the current position while Level is 0.
  for (auto& r : Ret) r = 0;
  Sp = Pp = Level = 0;
}
