#include "interp/data_statements.h"

#include "interp/data_cells.h"
#include "interp/stacks.h"
#include "machine/console.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/real_memory.h"

void StoreValues(Value address, int count) {
  // The address computed in 16 bits, as the program's values are.
  for (int i = 1; i <= count; ++i) WriteCell(Value(address + i - 1), Stack[i]);
}

void PushValues(int count) {
  if (Pp + count > kPStackSize)
    RunTimeError(RunError::StackOverflow,
                 Format(TranslatedPlural("parameter stack: a value list pushed beyond its %d entry",
                                         "parameter stack: a value list pushed beyond its %d entries", kPStackSize),
                        kPStackSize));
  for (int i = 1; i <= count; ++i) PStack[++Pp] = Stack[i];
}

void MoveBytes() {
  ConsoleSetColour(11);
  // Stack[1..5] whatever Sp is: missing operands are what earlier expressions left.
  uint16_t toSeg = uint16_t(Stack[1]), toOff = uint16_t(Stack[2]);
  uint16_t fromSeg = uint16_t(Stack[3]), fromOff = uint16_t(Stack[4]);
  uint16_t count = uint16_t(Stack[5]);
  // Data memory is the segment S of the emulated address space, so one rule covers
  // every segment. Forward, one byte at a time: an overlapping move repeats bytes.
  uint32_t to = Linear(toSeg, toOff), from = Linear(fromSeg, fromOff);
  if (toOff + count <= 0x10000u && fromOff + count <= 0x10000u && to + count <= kRealMemSize &&
      from + count <= kRealMemSize) {
    // Neither offset wraps at 64 KiB nor either place at 1 MiB: the bytes lie in a row.
    auto inVideo = [count](uint32_t at) {
      return count != 0 && at < kVideoText + kVideoTextBytes && at + count > kVideoText;
    };
    if (inVideo(to) || inVideo(from)) ConsoleScreenToVideoMemory();
    uint8_t* d = RealMemory + to;
    const uint8_t* s = RealMemory + from;
    for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
    RealMemoryWritten(to, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i)
    WriteRealByte(toSeg, uint16_t(toOff + i), ReadRealByte(fromSeg, uint16_t(fromOff + i)));
}
