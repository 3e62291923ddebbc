// The store, push and move statements: $(address)(values), P(values), M(five values).
// A store whose address list ends empty is run-time error 201; a push beyond the
// parameter stack's 15 entries is 202.
#pragma once
void DoStore();
void DoPush();
void DoMove();
// Pushes the value list Stack[1..Sp] onto the parameter stack, the last value on top.
void PushValueList();
