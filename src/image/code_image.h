// The code image the loader writes and the language runs, and its label table.
#pragma once
#include <cstdint>
#include <string>

#include "machine/limits.h"

// Code image, 1-based: Code[p] is position p. A few spare bytes past the end let
// scans that stop on the closing 10, 11, 11 never read outside the array. Past them, the
// debugger's print places the expression it runs, and the image's end for that while; it
// puts back the bytes and CodeLen before the program goes on.
inline constexpr CodePos kCodeSlack = 8;
extern uint8_t Code[kCodeSize + 1 + kCodeSlack];
extern CodePos CodeLen;
inline uint8_t CodeByte(CodePos p) { return Code[p]; }
inline void SetCodeByte(CodePos p, uint8_t b) { Code[p] = b; }
// True on the image's two closing end marks, or beyond the image: every scan that could
// run on past the last line stops there.
inline bool AtImageEnd(CodePos p) { return p > CodeLen || (p >= CodeLen - 1 && Code[p] == kEndMark); }

// The line that holds position p: its first byte (the one after its line feed), and from p
// the line feed that ends it (or the image's end, AtImageEnd); and UTF-8 for people of the
// image's bytes from `from` up to `end`.
CodePos LineStartOf(CodePos p);
CodePos LineEndFrom(CodePos p);
std::string CodeText(CodePos from, CodePos end);
// The text of the stored line that holds code position p, as UTF-8 for people; empty
// outside the image.
std::string StatementText(CodePos p);

struct LabelEntry {
  CodePos Site = 0;    // position of the reference's '<'
  CodePos Target = 0;  // line feed ending the label's line
};
extern LabelEntry Labels[kLabelMax + 1];
extern int LabelCount;

// An empty image and label table, as at the start of the process.
void ResetCodeImage();
// The image a load starts from: no labels, no lines yet, only the line feed before the first
// line (position 1).
void StartCodeImage();
