/*
 * Holds the code image and its label table as global arrays, finds line bounds by scanning for
 * line feeds, and empties both for a load.
 */
#include "image/code_image.h"

#include <cstring>

#include "machine/cp866.h"

uint8_t Code[kCodeSize + 1 + kCodeSlack];
CodePos CodeLen = 0;
LabelEntry Labels[kLabelMax + 1];
int LabelCount = 0;

// A line feed at p counts with the line it ends, since the scan looks only at bytes before p.
CodePos LineStartOf(CodePos p) {
  while (p > 1 && Code[p - 1] != kLineFeed) --p;
  return p;
}

CodePos LineEndFrom(CodePos p) {
  while (!AtImageEnd(p) && Code[p] != kLineFeed) ++p;
  return p;
}

std::string CodeText(CodePos from, CodePos end) {
  return Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(Code + from), size_t(end - from)));
}

std::string StatementText(CodePos p) {
  if (p <= 0 || p > CodeLen) return {};
  // Unlike LineEndFrom, the end marks count as text: a failure on them shows them.
  CodePos end = p;
  while (end <= CodeLen && Code[end] != kLineFeed) ++end;
  return CodeText(LineStartOf(p), end);
}

void ResetCodeImage() {
  std::memset(Code, 0, sizeof Code);
  CodeLen = 0;
  for (auto& l : Labels) l = LabelEntry{};
  LabelCount = 0;
}

void StartCodeImage() {
  // Old bytes past position 1 stay in place; CodeLen alone puts them outside the image.
  LabelCount = 0;
  Code[1] = kLineFeed;
  CodeLen = 1;
}
