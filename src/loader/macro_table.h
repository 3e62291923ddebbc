// Per-file text macros, longest names first.
#pragma once
#include <string>

#include "machine/limits.h"

struct MacroEntry {
  std::string Name;  // empty: free
  std::string Value;
};
struct MacroTable {
  MacroEntry Entry[kMacroEntries + 1];  // 1-based
};

void ClearMacroTable(MacroTable& table);
void AddMacro(const std::string& name, const std::string& value, MacroTable& table);
std::string SubstituteMacros(std::string line, const std::string& name, const std::string& value);
