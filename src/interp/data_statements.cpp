#include "interp/data_statements.h"

#include "core/machine_state.h"
#include "core/process.h"
#include "devices/console.h"
#include "interp/code_cache.h"
#include "interp/evaluator.h"
#include "platform/real_memory.h"

void PushValueList() {
  if (Pp + Sp > kPStackSize) RunTimeError(202, "parameter stack: a value list pushed beyond its 15 entries");
  for (int i = 1; i <= Sp; ++i) PStack[++Pp] = Stack[i];
}

void DoStore() {
  CodePos p = Ret[Level] + 1;
  Value address;
  const DecodedOp* ops = DecodedExpression(p);
  if (ops[0].code == kOpLit && ops[1].code == kOpEnd) {
    // A one-literal address needs no evaluation: all it would leave on the stack is
    // Stack[1], which the value list's evaluation resets before anything reads it.
    address = ops[0].lit;
    p = ops[1].pos;
  } else {
    p = EvalExpression(p);
    address = Sp >= 1 ? Stack[Sp] : 0;
    if (ClosedAt(p) && Sp < 1) RunTimeError(201, "evaluation stack: the store address list ends empty");
  }
  if (!ClosedAt(p)) {
    Ret[Level] = p;
    return;
  }
  // Past the closing bracket and the byte after it, normally the second opening one.
  p = EvalExpression(p + 2);
  Ret[Level] = p;
  if (!ClosedAt(p)) return;
  if (Sp == 1 && address >= 3 && address <= kMemCells) {  // the common case, without a call
    Mem[2 * address] = uint8_t(Stack[1]);
    Mem[2 * address + 1] = uint8_t(uint16_t(Stack[1]) >> 8);
    return;
  }
  for (int i = 1; i <= Sp; ++i) WriteCell(Value(address + i - 1), Stack[i]);
}

void DoPush() {
  CodePos p = EvalExpression(Ret[Level] + 1);
  Ret[Level] = p;
  if (ClosedAt(p)) PushValueList();
}

void DoMove() {
  CodePos p = EvalExpression(Ret[Level] + 2);
  Ret[Level] = p;
  if (!ClosedAt(p)) return;
  ConsoleSetColour(11);
  // Stack[1..5] whatever Sp is: missing operands are what earlier expressions left.
  uint16_t toSeg = uint16_t(Stack[1]), toOff = uint16_t(Stack[2]);
  uint16_t fromSeg = uint16_t(Stack[3]), fromOff = uint16_t(Stack[4]);
  uint16_t count = uint16_t(Stack[5]);
  // Data memory is the segment S of the emulated address space, so one rule covers
  // every segment. Forward, one byte at a time: an overlapping move repeats bytes.
  for (uint16_t i = 0; i < count; ++i)
    WriteRealByte(toSeg, uint16_t(toOff + i), ReadRealByte(fromSeg, uint16_t(fromOff + i)));
}
