#include "image/code_image.h"

#include <cstring>

#include "machine/cp866.h"

uint8_t Code[kCodeSize + 1 + kCodeSlack];
CodePos CodeLen = 0;
LabelEntry Labels[kLabelMax + 1];
int LabelCount = 0;

std::string StatementText(CodePos p) {
  if (p <= 0 || p > CodeLen) return {};
  CodePos start = p, end = p;
  while (start > 1 && Code[start - 1] != kLineFeed) --start;
  while (end <= CodeLen && Code[end] != kLineFeed) ++end;
  return Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(Code + start), size_t(end - start)));
}

void ResetCodeImage() {
  std::memset(Code, 0, sizeof Code);
  CodeLen = 0;
  for (auto& l : Labels) l = LabelEntry{};
  LabelCount = 0;
}
