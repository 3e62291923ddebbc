// The store, push and move statements: $(address)(values), P(values), M(five values).
// A store whose address list ends empty is StackUnderflow; a push beyond the parameter
// stack's kPStackSize entries is StackOverflow.
#pragma once
#include "machine/limits.h"

// The statements' work once their lists are on the evaluation stack (the executor calls
// these). Stack[1..count] into cells address, address+1, ... through WriteCell.
void StoreValues(Value address, int count);
// Stack[1..count] onto the parameter stack, the last value on top.
void PushValues(int count);
// The move of Stack[1..5] (whatever Sp is), in text colour 11.
void MoveBytes();
