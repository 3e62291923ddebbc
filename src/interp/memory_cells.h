// Data cells 3..10000 as plain memory, one 16-bit access each: a cell read soon after
// it was written then comes straight from the store, where two byte accesses would not.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interp/data_cells.h"
#include "machine/real_memory.h"

// Where Mem points, as a constant: one address computation less per access.
inline constexpr uint8_t* kCells = RealMemory + uint32_t(kDataSegment) * 16;

// The cell number as a pointer-wide integer: the address is then formed in one step,
// where an int would first be doubled in 32 bits and widened. cells is kCells, or the
// executor's copy of it, which it holds in a register.
inline Value MemoryCell(std::ptrdiff_t a, const uint8_t* cells = kCells) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, cells + 2 * a, 2);
    return Value(v);
  } else {
    return Value(cells[2 * a] | (cells[2 * a + 1] << 8));
  }
}

inline void SetMemoryCell(std::ptrdiff_t a, Value v, uint8_t* cells = kCells) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(cells + 2 * a, &v, 2);
  } else {
    cells[2 * a] = uint8_t(v);
    cells[2 * a + 1] = uint8_t(uint16_t(v) >> 8);
  }
}
