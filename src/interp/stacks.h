// The language's three stacks, fixed tables for the life of the process.
#pragma once
#include "machine/limits.h"

extern Value Stack[kStackSize + 1];  // evaluation stack, Stack[1..Sp]
extern int Sp;
extern Value PStack[kPStackSize + 1];  // parameter stack, PStack[1] is the floor
extern int Pp;
extern CodePos Ret[kRetSize + 1];  // control stack, Ret[Level] is the current position
extern int Level;

// Every stack empty and cleared, as at the start of the process.
void ResetStacks();
