// TEMPORARY until the interpreter lands.
#include "interp/control_transfer.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"
void DoStore() {}
void DoPush() {}
void DoMove() {}
void DoJump(bool) {}
void DoReturn() {}
void DoSave() {}
void SeedRandom(uint32_t) {}
