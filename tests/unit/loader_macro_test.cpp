/*
 * Checks the macro table's order and limits, and the text replacement done with a name and its
 * value. The table tests build a table through Define and read it back through InUse as name and
 * value pairs, so a whole table compares in one step. The substitution tests pass a line, a name
 * and a value straight to SubstituteMacros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "loader/macro_table.h"

namespace {

using Defs = std::vector<std::pair<std::string, std::string>>;

// Entries count from 1 and the first empty name ends the list, so anything behind a gap would not
// show.
Defs InUse(const MacroTable& t) {
  Defs out;
  for (int i = 1; i <= kMacroEntries && !t.Entry[i].Name.empty(); ++i)
    out.push_back({t.Entry[i].Name, t.Entry[i].Value});
  return out;
}

MacroTable Define(const Defs& defs) {
  MacroTable t;
  ClearMacroTable(t);
  for (const auto& [name, value] : defs) AddMacro(name, value, t);
  return t;
}

// Longer names come first. Names of equal length end up where the exchanges leave them: X defined
// as 1, 2, 3 reads back 3, 1, 2, so a stable sort would fail here.
TEST(MacroTable, ExchangeSortOrder) {
  struct Case {
    Defs defined;
    Defs order;
  } cases[] = {
      {{{"X", "1"}, {"X", "2"}, {"X", "3"}}, {{"X", "3"}, {"X", "1"}, {"X", "2"}}},
      {{{"X", "1"}, {"X", "2"}, {"X", "3"}, {"X", "4"}, {"X", "5"}},
       {{"X", "5"}, {"X", "2"}, {"X", "4"}, {"X", "3"}, {"X", "1"}}},
      {{{"AB", "1"}, {"C", "2"}, {"DE", "3"}, {"FGH", "4"}, {"I", "5"}, {"AB", "6"}},
       {{"FGH", "4"}, {"DE", "3"}, {"AB", "1"}, {"AB", "6"}, {"I", "5"}, {"C", "2"}}},
      {{{"A", "1"}, {"AB", "2"}}, {{"AB", "2"}, {"A", "1"}}},
      {{{"", "1"}, {"A", "2"}}, {{"A", "2"}}},  // an empty name never takes an entry
  };
  for (const auto& c : cases) EXPECT_EQ(InUse(Define(c.defined)), c.order);
}

TEST(MacroTable, CutsToTwentyBytesAndOverwritesTheLastEntryWhenFull) {
  MacroTable t = Define({{std::string(25, 'n'), std::string(30, 'v')}});
  EXPECT_EQ(t.Entry[1].Name, std::string(20, 'n'));
  EXPECT_EQ(t.Entry[1].Value, std::string(20, 'v'));
  // The stored name has 20 bytes, so 20 of the 25 letters become "x" and five stay.
  EXPECT_EQ(SubstituteMacros(std::string(25, 'N'), t.Entry[1].Name, "x"), "xNNNNN");

  ClearMacroTable(t);
  // Names run Aa, Ba to Za, then Ab, all different, so a lost entry can be told from the rest.
  for (int i = 0; i < kMacroEntries; ++i) AddMacro(std::string(1, char('A' + i % 26)) + char('a' + i / 26), "2", t);
  Defs full = InUse(t);
  ASSERT_EQ(full.size(), size_t(kMacroEntries));
  AddMacro("LONG", "4", t);
  Defs after = InUse(t);
  ASSERT_EQ(after.size(), size_t(kMacroEntries));
  EXPECT_EQ(after[0].first, "LONG");
  // The definition that stood in the last entry is the one lost.
  for (int i = 0; i + 1 < kMacroEntries; ++i)
    EXPECT_NE(std::find(after.begin(), after.end(), full[size_t(i)]), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), full.back()), after.end());
}

// With ABCD as A, "ABCDBCD" first becomes "ABCD", whose A came from the value, and that matches
// again to leave "A".
TEST(SubstituteMacros, ReplacesEveryOccurrenceAndRescansTheValuesTail) {
  struct Case {
    const char *name, *value, *line, *result;
  } cases[] = {
      {"AB", "A", "ABB", "A"},
      {"X", "10", "X+x", "10+10"},
      {"maxx", "100", "MAXX MAXX", "100 100"},
      {"Max", "v", "MAX max mAx", "v v v"},
      {"\xac\xa0\xaa\xe1", "1", "\x8c\x80\x8a\x91+\xac\xa0\xaa\xe1", "1+1"},  // Cyrillic both cases
      {"N", "5", "$(N)(NN)", "$(5)(55)"},
      {"N", "", "P(N,N)", "P(,)"},
      {"ABC", "", "ABCABCx", "x"},  // resume would fall below the line: it starts again at 1
      {"ABCD", "A", "ABCDBCD", "A"},
      {"Q", "QQ", "QQ", "QQQQ"},  // the value is not rescanned for a one-byte name
      {"long", "x", "lon", "lon"},
  };
  for (auto c : cases) EXPECT_EQ(SubstituteMacros(c.line, c.name, c.value), c.result) << c.line;
}

// The first N grows the line to 273 bytes; the cut at 255 leaves five v's and drops "(N)".
TEST(SubstituteMacros, KeepsTheFirst255Bytes) {
  std::string line = std::string(250, 'x') + "N(N)";
  std::string out = SubstituteMacros(line, "N", std::string(20, 'v'));
  EXPECT_EQ(out, std::string(250, 'x') + std::string(5, 'v'));
}

}  // namespace
