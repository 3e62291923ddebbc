// The byte reads and writes that stay within a slot's block: the common case of a program
// that reads or writes a file a byte at a time, inline where the service statement runs.
// Each returns false, having done nothing, when the case is another; the service then
// goes the whole way (FileReadByte, FileWriteByte).
#pragma once
#include <algorithm>
#include <cstdint>

#include "interp/machine_state.h"
#include "interp/memory_cells.h"

// A read at the slot's position straight from its block (ReadEnd says where it may), the
// byte and the flag (1: more follow) going to memory cells.
inline bool ReadByteInBlock(Value slot, Value byteCell, Value flagCell, uint8_t* cells = kCells) {
  if (unsigned(slot - 1) >= unsigned(kFileSlots) || !IsMemoryCell(byteCell) || !IsMemoryCell(flagCell)) return false;
  FileSlot& f = Files[slot];
  uint64_t at = uint64_t(f.Pos - f.BlockAt);  // huge for a position before the block
  if (at >= uint64_t(f.ReadEnd)) return false;
  uint8_t byte = f.Block[at];
  f.Pos += 1;
  SetMemoryCell(byteCell, byte, cells);
  SetMemoryCell(flagCell, 1, cells);
  return true;
}

// The byte goes into the block at i; the position moves on. (Every field is read before
// any is written, so that no store makes the compiler read them again.)
inline void TakeByte(FileSlot& f, int i, Value value) {
  int from = f.DirtyFrom, to = f.DirtyTo, length = f.BlockLen;
  int64_t pos = f.Pos + 1, size = f.Size;
  f.DirtyFrom = std::min(from, i);
  f.DirtyTo = std::max(to, i + 1);
  f.BlockLen = std::max(length, i + 1);
  f.Pos = pos;
  f.Size = std::max(size, pos);
  f.Block[i] = uint8_t(value);
}

// A write at the slot's position into its block: an open slot of its own, without a lost
// write, whose block holds the position or ends just before it with room to spare.
inline bool WriteByteInBlock(Value slot, Value value) {
  if (unsigned(slot - 1) >= unsigned(kFileSlots)) return false;
  FileSlot& f = Files[slot];
  if (f.Fd < 0 || f.LostError || f.Shared) return false;
  uint64_t at = uint64_t(f.Pos - f.BlockAt);  // huge for a negative position
  if (at >= uint64_t(kFileBlock) || at > uint64_t(f.BlockLen)) return false;
  TakeByte(f, int(at), value);
  return true;
}
