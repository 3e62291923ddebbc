#include "loader/macro_table.h"

#include <utility>

#include "loader/source_loader.h"
#include "machine/cp866.h"

namespace {

std::string Cut(const std::string& text) { return text.substr(0, kMacroCut); }

// The ln bytes of the line at offset at equal the folded key.
bool FoldedAt(const std::string& line, size_t at, const std::string& key) {
  for (size_t k = 0; k < key.size(); ++k)
    if (FoldByte(uint8_t(line[at + k])) != uint8_t(key[k])) return false;
  return true;
}

}  // namespace

void ClearMacroTable(MacroTable& table) {
  for (int i = 1; i <= kMacroEntries; ++i) table.Entry[i] = MacroEntry{};
}

void AddMacro(const std::string& name, const std::string& value, MacroTable& table) {
  table.Entry[kMacroEntries] = MacroEntry{Cut(name), Cut(value)};
  // Exchange sort, kept pass for pass: equal lengths are exchanged whenever they meet, and
  // which of two definitions of one name wins depends on exactly that.
  for (int pass = 1; pass < kMacroEntries; ++pass)
    for (int j = 1; j < kMacroEntries; ++j)
      if (table.Entry[j].Name.size() <= table.Entry[j + 1].Name.size()) std::swap(table.Entry[j], table.Entry[j + 1]);
}

std::string SubstituteMacros(std::string line, const std::string& name, const std::string& value) {
  const int ln = int(name.size());
  const int lv = int(value.size());
  if (ln == 0) return line;
  const std::string key = FoldCase(name);
  int p = 1;
  while (p <= int(line.size()) - ln + 1) {
    if (FoldedAt(line, size_t(p - 1), key)) {
      line.replace(size_t(p - 1), size_t(ln), value);
      if (line.size() > size_t(kTextMax)) line.resize(kTextMax);
      p += lv - ln;
    }
    ++p;
    // A value two or more bytes shorter than its name, near the line's start, would resume
    // before the line; the scan goes on from its first byte.
    if (p < 1) p = 1;
  }
  return line;
}
