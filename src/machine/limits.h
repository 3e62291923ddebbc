// Every table of the machine has one named size, used everywhere it matters.
#pragma once
#include <cstdint>

using Value = int16_t;    // a cell, a stack entry: signed 16-bit, wrapping
using CodePos = int32_t;  // a 1-based byte position in the code image

inline constexpr CodePos kCodeSize = 60000;  // bytes of the code image
inline constexpr int kFirstMemCell = 3;      // lowest memory cell (1 and 2 are the console ports)
inline constexpr int kMemCells = 10000;      // highest data cell; cells 3..10000 are memory
inline constexpr int kStackSize = 20;        // evaluation stack entries
inline constexpr int kPStackSize = 15;       // parameter stack entries (entry 1 is the floor)
inline constexpr int kRetSize = 100;         // control stack entries
inline constexpr int kLabelMax = 1000;       // label table entries (one per reference)
inline constexpr int kScreenCols = 80;       // text screen columns
inline constexpr int kScreenRows = 25;       // text screen rows
inline constexpr int kFileSlots = 10;        // byte-file slots
inline constexpr int kTextMax = 255;         // longest text (line, name, value)
inline constexpr int kSourceNameMax = 64;    // bytes kept of the main source name
inline constexpr int kMacroEntries = 64;     // macro table entries per file
inline constexpr int kMacroCut = 20;         // bytes kept of a macro name or value
inline constexpr int kIncludeDepthMax = 32;  // nested USES files, the main file included
inline constexpr int kCellTextMax = 99;      // cells read by a cell text
inline constexpr int kFileNameMax = 79;      // bytes kept of a byte-file name
// Console reads that find the input ended (a pipe or file) answer at once, a key as 26 and
// a line empty. A program that loops on input would then run away
// and fill the disk with its output: this many such reads end it (exit code 66, EX_NOINPUT).
// A program that notices the end needs one or a few; nothing sensible needs a thousand.
inline constexpr int kEndedInputReads = 1000;

inline constexpr uint8_t kLineFeed = 10;
inline constexpr uint8_t kEndMark = 11;
