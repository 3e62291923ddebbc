// The whole machine: fixed tables with one instance for the life of the process.
#pragma once
#include <cstdint>
#include <string>

#include "image/code_image.h"
#include "machine/limits.h"

// Data memory lives in the emulated real-mode address space (platform/real_memory.h):
// cell a is the two bytes at offsets 2a (low) and 2a+1 (high) of the block that Mem points to.
extern uint8_t* const Mem;

extern Value Stack[kStackSize + 1];  // evaluation stack, Stack[1..Sp]
extern int Sp;
extern Value PStack[kPStackSize + 1];  // parameter stack, PStack[1] is the floor
extern int Pp;
extern CodePos Ret[kRetSize + 1];  // control stack, Ret[Level] is the current position
extern int Level;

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

extern int GraphOn;

// Cells 3..10000 are memory; 1 is the key/character port, 2 the number port.
inline bool IsMemoryCell(int32_t a) { return a >= kFirstMemCell && a <= kMemCells; }
Value ReadCell(int32_t address);
void WriteCell(int32_t address, Value value);

// The number port's conversion: optional sign, decimal digits or '$' and hex digits,
// within the signed 32-bit range. False when the token cannot be converted.
bool ConvertNumber(const std::string& token, int32_t& out);

// A failing statement's stderr lines get its file, line and text (DescribeStatementAt).
void InstallMachineState();
// Every table to its start-of-process state (the code image too), but the byte-file slots (ResetByteFiles, which
// closes their files) and the data cells (in real memory: ResetRealMemory).
void ResetMachine();
