// Jumps #(c)<L>, calls *(c)[args]<P>, the return ** and the save statement ?[cells].
// The control stack holds kRetSize entries: a call or save frame beyond them is
// StackOverflow. A reference without a label does nothing, for a call as for a jump; a '['
// before the '<' of a jump is skipped to its ']'. An empty save list makes a frame of no
// pairs (its marker is 0, which the return reads as a marker: positions are positive).
// A return in the main program writes back its own frame, then ends the program as the
// end mark does.
#pragma once
#include <cstddef>

#include "interp/data_cells.h"
#include "interp/memory_cells.h"
#include "interp/stacks.h"
#include "machine/limits.h"

// The statements' work once their lists are evaluated (the executor runs it). Inline:
// calls, returns and saves make up much of a program's run. Where these return false
// nothing is done yet: the caller names its statement, then goes the rare way. level is
// the caller's copy of Level, which they keep equal to it (the executor holds Level in a
// register), pointer-wide as it indexes Ret; cells and ret are kCells and Ret, or the
// executor's copies of them.
[[noreturn]] void ControlFull();
// The rare ways of the two below, each the whole statement from the start: a save or a
// return through the console ports, a return from the main program or through entries
// that are not a frame.
void SaveCellsSlowly(int count, CodePos at);
void ReturnSlowly();

// A call from the '<' at from to target: the current entry keeps from as the return
// entry, a new one above it holds target. False: the control stack is full.
inline bool EnterCall(std::ptrdiff_t& level, CodePos from, CodePos target, int32_t* ret = Ret) {
  if (level >= kRetSize) return false;
  ret[level] = from;
  ret[level + 1] = target;
  Level = int(++level);
  return true;
}

// The return: unwinds the save frame, if any, down to the caller's return entry. False:
// ReturnSlowly is to do it.
inline bool ReturnFromCall(std::ptrdiff_t& level, uint8_t* cells = kCells, int32_t* ret = Ret) {
  int32_t below = ret[level - 1];
  if (below > 0) {  // the caller's return entry: no frame
    if (level <= 1) return false;
    Level = int(--level);
    return true;
  }
  // The common frame: a marker -c with its c pairs and the caller's entry below, every
  // address a memory cell. Last saved first, so a cell saved twice ends with its first
  // saved value. At an address that is no memory cell the slow way starts over: writing
  // the memory cells before it again changes nothing. Pointer-wide, no marker overflows.
  std::ptrdiff_t caller = level - 2 + 2 * std::ptrdiff_t(below);
  if (caller < 1) return false;
  const int32_t* pair = ret + level - 3;
  if (below == -2) {  // the common frames without a loop; all read before any write
    int32_t last = pair[0], lastValue = pair[1], first = pair[-2], firstValue = pair[-1];
    if (!IsMemoryCell(last) || !IsMemoryCell(first)) return false;
    SetMemoryCell(last, Value(lastValue), cells);
    SetMemoryCell(first, Value(firstValue), cells);
  } else if (below == -1) {
    if (!IsMemoryCell(pair[0])) return false;
    SetMemoryCell(pair[0], Value(pair[1]), cells);
  } else {
    for (; pair > ret + caller; pair -= 2) {
      if (!IsMemoryCell(pair[0])) return false;
      SetMemoryCell(pair[0], Value(pair[1]), cells);
    }
  }
  level = caller;
  Level = int(level);
  return true;
}

// Puts a save frame of count pairs above the entry first, which holds the marker of the
// m pairs saved before (or lies above the return entry when m is 0), and leaves the
// current position on at; false when it does not fit.
template <class Address>
inline bool PutSaveFrame(std::ptrdiff_t& level, std::ptrdiff_t first, int32_t m, int count, CodePos at, Address address,
                         const uint8_t* cells, int32_t* ret) {
  std::ptrdiff_t top = first + 2 * count + 1;  // the current position's entry after the save
  if (top > kRetSize) return false;
  int32_t* entry = ret + first;
  int32_t* marker = entry + 2 * count;
  // Last listed first. One or two cells, the common saves, without a loop.
  auto put = [cells](int32_t* pair, Value a) {
    pair[0] = a;
    pair[1] = MemoryCell(a, cells);
  };
  if (count == 2) {
    put(entry, address(2));
    put(entry + 2, address(1));
  } else if (count == 1) {
    put(entry, address(1));
  } else {
    for (int j = count; entry < marker; --j, entry += 2) put(entry, address(j));
  }
  marker[0] = -(m + count);
  marker[1] = at;
  level = top;
  Level = int(level);
  return true;
}

// Saves the cells Stack[1..count] and leaves the current position on at. With
// knownCells the decoder has found every address a literal memory cell, and address(j)
// gives the j-th as Stack[j] holds it (from the decoded form: not waiting for the stack
// to be written and read back). False: the frame does not fit, or an address reads a
// port (SaveCellsSlowly does that).
template <bool knownCells = false, class Address>
inline bool SaveCells(std::ptrdiff_t& level, int count, CodePos at, Address address, const uint8_t* cells = kCells,
                      int32_t* ret = Ret) {
  if constexpr (!knownCells) {
    for (int j = 1; j <= count; ++j)
      if (!IsMemoryCell(address(j))) return false;
  }
  // Below the current position lies the caller's return entry (no frame yet; the main
  // program acts as if one lay below Ret[1]) or the marker of the frame to extend; a
  // marker of 0 is a frame of no pairs, made by an empty save list. Each way has its own
  // copy of the frame's writing, the common first one with its constants.
  int32_t below = ret[level - 1];
  if (below > 0 || level <= 1) [[likely]]
    return PutSaveFrame(level, level, 0, count, at, address, cells, ret);
  return PutSaveFrame(level, level - 1, -below, count, at, address, cells, ret);
}

template <bool knownCells = false>
inline bool SaveCells(std::ptrdiff_t& level, int count, CodePos at) {
  return SaveCells<knownCells>(level, count, at, [](int j) { return Stack[j]; });
}

// A call scanned byte by byte from the current position, for the lines whose argument
// list reads to another place when it is skipped than when it is evaluated.
void ScanCall();
