// The console ports: cell 1 reads keys and writes characters, cell 2 reads and writes numbers.
#include <gtest/gtest.h>

#include <memory>

#include "console_fixture.h"
#include "interp/data_cells.h"

using namespace console_fixture;

namespace {

class ConsolePorts : public ::testing::Test {
 protected:
  void SetUp() override { FreshProcess(); }
  void TearDown() override { FreshProcess(); }

  // Values that successive reads of cell 2 yield from the typed lines.
  static std::vector<Value> ReadNumbers(std::deque<std::string> lines, int reads) {
    ConsoleAttach(nullptr, std::make_unique<ScriptInput>(std::move(lines)));
    std::vector<Value> got;
    for (int i = 0; i < reads; ++i) got.push_back(ReadCell(2));
    return got;
  }
};

struct NumberCase {
  std::deque<std::string> lines;
  std::vector<Value> values;  // one per read of cell 2
};

TEST_F(ConsolePorts, NumberReadingTakesOneTokenPerLine) {
  const NumberCase cases[] = {
      {{"  12 34", "5"}, {12, 5}},                // the rest of the line is discarded
      {{"$ff", "$FF", "-$10"}, {255, 255, -16}},  // hexadecimal, either case, with a sign
      {{"-7", "+5", "0"}, {-7, 5, 0}},
      {{"65537", "65535", "-32768"}, {1, -1, -32768}},  // the low 16 bits
      {{"2147483647", "-2147483648"}, {-1, 0}},         // the ends of the 32-bit range
      {{"", "", "\t 9 "}, {9}},                         // empty lines are skipped
      {{"\x1a", "  \x1a 5"}, {0, 0}},                   // Ctrl+Z ends the input: empty token
      {{}, {0}},                                        // the end of input: an empty token
      {{"", ""}, {0}},
      {{std::string(32, '0') + "7"}, {0}},  // a token keeps 32 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "(no input)" : c.lines.front());
    EXPECT_EQ(ReadNumbers(c.lines, int(c.values.size())), c.values);
  }
}

TEST_F(ConsolePorts, UnconvertibleNumberIsRunTimeError106) {
  for (const char* typed : {"abc", "12x", "$", "-", "$fg", "1$", "2147483648", "-2147483649", "--1"}) {
    SCOPED_TRACE(typed);
    FreshProcess();
    ConsoleAttach(nullptr, std::make_unique<ScriptInput>(std::deque<std::string>{typed}));
    EXPECT_EQ(ExitCodeOf([] { ReadCell(2); }), 106);
    EXPECT_EQ(ScreenRow(0).substr(0, 24), "Runtime error 106 at 000");
  }
}

TEST_F(ConsolePorts, TypedNumberIsEchoedThenTheCursorMovesOn) {
  for (uint8_t b : std::string("  12 34")) ConsolePushKey(Key{b, 0});
  ConsolePushKey(Key{13, 0x1C});
  EXPECT_EQ(ReadCell(2), 12);
  EXPECT_EQ(ScreenRow(0), "  12 34");
  EXPECT_EQ(Screen.row, 1);
  EXPECT_EQ(Screen.col, 0);
}

TEST_F(ConsolePorts, CellOneReadsKeysAndScanCodes) {
  ConsolePushKey(Key{0, 72});   // Up: no character
  ConsolePushKey(Key{239, 0});  // я, a byte above 127
  ConsolePushKey(Key{'a', 0x1E});
  EXPECT_EQ(ReadCell(1), 0);
  EXPECT_EQ(ReadCell(1), 72);
  EXPECT_EQ(ReadCell(1), 239);  // widened without sign
  EXPECT_EQ(ReadCell(1), 'a');
  EXPECT_EQ(ScreenRow(0), "");  // no echo
}

TEST_F(ConsolePorts, WritesGoToTheScreen) {
  ConsoleSetColour(14);
  WriteCell(1, 321);       // only the low byte: A
  WriteCell(1, 10 + 256);  // a line feed: down one row, same column
  WriteCell(2, -32768);
  WriteCell(2, 0);
  EXPECT_EQ(ScreenRow(0), "A");
  EXPECT_EQ(ScreenRow(1), " -32768");
  EXPECT_EQ(ScreenRow(2), "0");
  EXPECT_EQ(ScreenAttr(0, 0), 14);
  EXPECT_EQ(Screen.row, 3);
  EXPECT_EQ(Screen.col, 0);
  for (int32_t address : {0, -5, 10001, -32768}) WriteCell(address, 'Z');
  EXPECT_EQ(Screen.row, 3);
  EXPECT_EQ(Screen.col, 0);
  EXPECT_EQ(ScreenRow(3), "");
}

}  // namespace
