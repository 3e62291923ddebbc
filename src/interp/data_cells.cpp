/*
 * Carries out reads and writes of numbered cells: memory cells become two bytes of emulated
 * memory, and cells 1 and 2 go to the console. Any other address reads as 0 and ignores writes. A
 * read of cell 2 takes a token from the line input and passes it through ConvertNumber. The one
 * piece of state kept here is the refusal flag, which affects port reads but not writes.
 */
#include "interp/data_cells.h"

#include "machine/console.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/real_memory.h"

uint8_t* const Mem = RealMemory + uint32_t(kDataSegment) * 16;

namespace {
bool portReadsRefused = false;
}  // namespace

void ResetDataCells() { portReadsRefused = false; }

// An empty token converts to 0, and "-$10" gives -16. On false, out is left unchanged.
bool ConvertNumber(const std::string& token, int32_t& out) {
  if (token.empty()) {
    out = 0;
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (token[i] == '+' || token[i] == '-') negative = token[i++] == '-';
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  // A sign or '$' with no digit after it is refused, unlike the empty token.
  if (i == token.size()) return false;
  int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    int c = (unsigned char)token[i];
    int digit = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Tested after each digit, so the 64-bit magnitude cannot overflow however long the token.
    // 2^31 itself passes here because -2147483648 needs it; without the minus the range test below
    // refuses it.
    if (magnitude > int64_t(1) << 31) return false;
  }
  int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  out = int32_t(v);
  return true;
}

namespace {

// The number port: a token from the line input, possibly after empty lines.
Value ReadNumber() {
  std::string line = ConsoleReadLine();
  size_t i = 0;
  std::string token;
  for (;;) {
    while (i < line.size() && (unsigned char)line[i] <= 32) {
      // Byte 26 before any token ends the search with the token still empty, so the port reads 0;
      // so does the end of input.
      if (line[i] == 26) goto convert;
      ++i;
    }
    if (i < line.size()) break;
    if (ConsoleInputEnded()) goto convert;
    line = ConsoleReadLine();
    i = 0;
  }
  while (i < line.size() && (unsigned char)line[i] > 32 && token.size() < 32) token += line[i++];
convert:
  int32_t value;
  if (!ConvertNumber(token, value)) RunTimeError(RunError::InvalidNumber, _("the number typed cannot be converted"));
  // Only the low 16 bits are kept: 70000 typed reads as 4464.
  return Value(uint16_t(uint32_t(value)));
}

}  // namespace

void RefusePortReads(bool refuse) { portReadsRefused = refuse; }

Value ReadCell(int32_t address) {
  if (IsMemoryCell(address)) return Value(Mem[2 * address] | (Mem[2 * address + 1] << 8));
  // Tested before either console call, so a refused read consumes no input.
  if (portReadsRefused && (address == 1 || address == 2))
    RunTimeError(RunError::AccessDenied, address == 1
                                             ? _("a port is not read here: cell 1 reads a key from the keyboard")
                                             : _("a port is not read here: cell 2 reads a number from the "
                                                 "keyboard"));
  if (address == 1) return Value(ConsoleReadKey());
  if (address == 2) return ReadNumber();
  return 0;
}

void WriteCell(int32_t address, Value value) {
  if (IsMemoryCell(address)) {
    Mem[2 * address] = uint8_t(value);
    Mem[2 * address + 1] = uint8_t(uint16_t(value) >> 8);
  } else if (address == 1) {
    // The character port takes the low byte only; the high byte is dropped.
    ConsoleWrite(uint8_t(value));
  } else if (address == 2) {
    ConsoleWriteNumberLine(value);
  }
}
