// The byte files' slots, and the byte reads and writes that stay within a slot's block: the common case of a program
// that reads or writes a file a byte at a time, inline where the service statement runs.
// Each returns false, having done nothing, when the case is another; the service then
// goes the whole way (FileReadByte, FileWriteByte).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "interp/data_cells.h"
#include "interp/memory_cells.h"

// A byte-file slot: unbound, bound to a name, or open (Fd >= 0). An open slot holds one
// block of its file: Block[0..BlockLen) are the file's bytes from BlockAt on, as read from
// it or written by the program, and Block[DirtyFrom..DirtyTo) those the file has not got yet.
inline constexpr int kFileBlock = 4096;
struct FileSlot {
  bool Bound = false;
  std::string Name;
  int Fd = -1;
  int64_t Pos = 0;            // the byte that reads and writes share; negative after a negative seek
  uint64_t Dev = 0, Ino = 0;  // the file, to find the other slots open on it
  bool Shared = false;        // another slot has the same file open
  int64_t Size = 0;           // the file's length as far as this slot knows
  int64_t BlockAt = 0;
  int BlockLen = 0;
  int DirtyFrom = kFileBlock, DirtyTo = 0;  // none while DirtyFrom >= DirtyTo
  int LostError = 0;                        // errno of a write-out that failed outside this slot's statements
  // Reads at block offsets below ReadEnd may go straight to the block: the byte is there and
  // another follows it in the file, the slot is open on its own and has no lost write. Set
  // by a read that went the whole way, and 0 again wherever any of that may cease to hold.
  int ReadEnd = 0;
  uint8_t Block[kFileBlock];
};
extern FileSlot Files[kFileSlots + 1];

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
