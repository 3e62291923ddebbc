// The store, push and move statements: $(address)(values), P(values), M(five values).
#pragma once
void DoStore();
void DoPush();
void DoMove();
// Pushes the value list Stack[1..Sp] onto the parameter stack, the last value on top.
void PushValueList();
