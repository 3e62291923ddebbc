#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "interp/data_cells.h"
#include "interp/run_loop.h"
#include "machine/console.h"
#include "machine/limits.h"
#include "machine/real_memory.h"

using namespace console_fixture;

namespace {

class ScreenModel : public ::testing::Test {
 protected:
  void SetUp() override { FreshProcess(); }
  void TearDown() override { FreshProcess(); }
  static void Type(std::string_view keys) {
    for (char c : keys) ConsolePushKey(c == '\r' ? Key{13, 0x1C} : c == '\b' ? Key{8, 0x0E} : Key{uint8_t(c), 0});
  }
};

TEST_F(ScreenModel, WrapsScrollsAndHandlesControlBytes) {
  ConsoleWriteText(std::string(81, 'x'));
  EXPECT_EQ(ScreenRow(0), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(1), "x");
  EXPECT_EQ(Screen.col, 1);
  ConsoleWrite(8);
  ConsoleWrite(8);  // never past column 1
  EXPECT_EQ(Screen.col, 0);
  ConsoleWriteText("ab\rc");
  EXPECT_EQ(ScreenRow(1), "cb");
  ConsoleWriteText("\n\x07z");  // a line feed keeps the column; a beep changes nothing
  EXPECT_EQ(ScreenRow(2), " z");
  for (int i = 0; i < 30; ++i) ConsoleLineEnd();
  EXPECT_EQ(Screen.row, kScreenRows - 1);
  EXPECT_EQ(ScreenRow(0), "");
}

TEST_F(ScreenModel, ScrollingMovesCharactersWithTheirColours) {
  for (int r = 0; r < kScreenRows; ++r) {
    ConsoleSetColour(r % 16);
    ConsoleGotoXY(1, r + 1);
    ConsoleWriteText("row" + std::to_string(r));
  }
  ConsoleSetColour(14);
  ConsoleGotoXY(kScreenCols, kScreenRows);
  ConsoleWrite('!');  // the last cell: the screen scrolls up one row
  EXPECT_EQ(ScreenRow(0), "row1");
  EXPECT_EQ(ScreenAttr(0, 0), 1);
  EXPECT_EQ(ScreenRow(kScreenRows - 2), "row24" + std::string(kScreenCols - 6, ' ') + "!");
  EXPECT_EQ(ScreenRow(kScreenRows - 1), "");
  EXPECT_EQ(ScreenAttr(kScreenRows - 1, 0), 14);  // the new row is blank in the current colour
  EXPECT_EQ(Screen.row, kScreenRows - 1);
  EXPECT_EQ(Screen.col, 0);
}

TEST_F(ScreenModel, VideoMemoryHoldsTheScreenHoweverFarItScrolled) {
  // Far enough for the rows kept for scrolling to come round many times.
  constexpr int kLines = 1000;
  for (int i = 0; i < kLines; ++i) {
    ConsoleSetColour(i % 15 + 1);
    ConsoleWriteText("line " + std::to_string(i));
    ConsoleLineEnd();
  }
  // Each cell as a move or a DOS string reads it: lines 976 to 999, then the blank row. A
  // row was blanked in the colour of the line before it.
  for (int r = 0; r < kScreenRows; ++r) {
    int line = kLines - kScreenRows + 1 + r;
    std::string text = r < kScreenRows - 1 ? "line " + std::to_string(line) : "";
    size_t length = text.size();
    text.resize(kScreenCols, ' ');
    for (int c = 0; c < kScreenCols; ++c) {
      uint16_t at = uint16_t(2 * (r * kScreenCols + c));
      ASSERT_EQ(ReadRealByte(0xB800, at), uint8_t(text[size_t(c)])) << r << "," << c;
      int colour = size_t(c) < length ? line % 15 + 1 : (line - 1) % 15 + 1;
      ASSERT_EQ(ReadRealByte(0xB800, at + 1), colour) << r << "," << c;
    }
  }
  // A write there is on the screen, and scrolls with it.
  WriteRealByte(0xB800, 2 * (5 * kScreenCols), 'X');
  EXPECT_EQ(ScreenChar(5, 0), 'X');
  ConsoleLineEnd();
  EXPECT_EQ(ScreenRow(4), "Xine 981");
  EXPECT_EQ(ScreenRow(kScreenRows - 3), "line 999");
  // Starting over blanks video memory and the screen alike.
  ResetProcessState();
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      ASSERT_EQ(ScreenChar(r, c), 0) << r << "," << c;
      ASSERT_EQ(ReadRealByte(0xB800, uint16_t(2 * (r * kScreenCols + c))), 0) << r << "," << c;
    }
}

// What the renderer is told, call by call.
class CallLog final : public ConsoleRenderer {
 public:
  explicit CallLog(std::vector<std::string>& calls) : calls_(calls) {}
  void Written(uint8_t byte) override { calls_.push_back("byte " + std::to_string(byte)); }
  void WrittenText(std::string_view bytes) override { calls_.push_back("text " + std::string(bytes)); }
  void LineEnded() override { calls_.push_back("line end"); }
  void WrittenNumberLine(std::string_view text) override { calls_.push_back("number line " + std::string(text)); }
  void Touched() override { calls_.push_back("scrolled"); }

 private:
  std::vector<std::string>& calls_;
};

TEST_F(ScreenModel, TextReachesTheRendererARowsPartAtATime) {
  std::vector<std::string> calls;
  ConsoleAttach(std::make_unique<CallLog>(calls), nullptr);
  ConsoleGotoXY(76, kScreenRows);
  ConsoleWriteText("abcdefg\x07h\r\n\bi");
  ConsoleWriteNumberLine(-32768);
  const std::vector<std::string> expected = {
      "text abcde", "scrolled",           "text fg", "byte 7", "text h", "byte 13", "byte 10", "scrolled", "byte 8",
      "text i",     "number line -32768", "scrolled"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(ScreenRow(kScreenRows - 3), "fgh");
  EXPECT_EQ(ScreenRow(kScreenRows - 2), "i-32768");
}

// The number port: the number's text and the line end reach the renderer in one call, but
// for a number that reaches the row's end, which goes a row's part at a time.
TEST_F(ScreenModel, TheNumberPortWritesItsDigitsAndLineEndAtOnce) {
  const struct {
    int32_t value;
    int col;  // where it starts, from 1
    std::vector<std::string> calls, rows;
  } cases[] = {
      {0, 1, {"number line 0"}, {"0"}},
      {7, 3, {"number line 7"}, {"  7"}},
      {10, 1, {"number line 10"}, {"10"}},
      {99, 1, {"number line 99"}, {"99"}},
      {100, 1, {"number line 100"}, {"100"}},
      {12345, 1, {"number line 12345"}, {"12345"}},
      {-1, 1, {"number line -1"}, {"-1"}},
      {-10, 1, {"number line -10"}, {"-10"}},
      {32767, 1, {"number line 32767"}, {"32767"}},
      {-32768, 74, {"number line -32768"}, {std::string(73, ' ') + "-32768"}},
      {-32768, 75, {"text -32768", "line end"}, {std::string(74, ' ') + "-32768", ""}},  // the row full: it wraps
      {-32768, 76, {"text -3276", "text 8", "line end"}, {std::string(75, ' ') + "-3276", "8"}},
      {INT32_MIN, 1, {"number line -2147483648"}, {"-2147483648"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> calls;
    ConsoleAttach(std::make_unique<CallLog>(calls), nullptr);
    ConsoleClear();
    ConsoleGotoXY(c.col, 1);
    ConsoleWriteNumberLine(c.value);
    EXPECT_EQ(calls, c.calls) << c.value;
    for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(ScreenRow(int(r)), c.rows[r]) << c.value;
    EXPECT_EQ(Screen.row, int(c.rows.size())) << c.value;
    EXPECT_EQ(Screen.col, 0) << c.value;
  }
}

TEST_F(ScreenModel, ColoursAboveFifteenBlink) {
  ConsoleSetColour(12);
  EXPECT_EQ(Screen.colour, 12);
  ConsoleSetColour(30);
  EXPECT_EQ(Screen.colour, 14 | 0x80);
  ConsoleSetColour(16);
  EXPECT_EQ(Screen.colour, 0x80);
  ConsoleSetColour(255);
  EXPECT_EQ(Screen.colour, 15 | 0x80);
  ConsoleWrite('b');
  EXPECT_EQ(ScreenAttr(0, 0), 15 | 0x80);
  ConsoleClear();  // blank in the current colour, cursor home
  EXPECT_EQ(ScreenAttr(0, 0), 15 | 0x80);
  EXPECT_EQ(ScreenChar(0, 0), ' ');
  EXPECT_EQ(Screen.col, 0);
}

TEST_F(ScreenModel, CursorPlacementOffTheScreenLeavesIt) {
  ConsoleGotoXY(10, 5);
  EXPECT_EQ(Screen.col, 9);
  EXPECT_EQ(Screen.row, 4);
  for (auto [c, r] : {std::pair{0, 3}, {81, 1}, {1, 0}, {1, 26}}) ConsoleGotoXY(c, r);
  EXPECT_EQ(Screen.col, 9);
  EXPECT_EQ(Screen.row, 4);
  ConsoleGotoXY(kScreenCols, kScreenRows);
  EXPECT_EQ(Screen.col, kScreenCols - 1);
  EXPECT_EQ(Screen.row, kScreenRows - 1);
}

TEST_F(ScreenModel, ReadKeyGivesZeroThenTheScanCode) {
  ConsolePushKey(Key{0, 80});
  ConsolePushKey(Key{'q', 0x10});
  Key peeked;
  ASSERT_TRUE(ConsolePeekKey(peeked));
  EXPECT_EQ(peeked.scan, 80);
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), 80);
  EXPECT_EQ(ConsoleReadKey(), 'q');
  EXPECT_EQ(ConsoleLastScan(), 0x10);
  EXPECT_EQ(ScreenRow(0), "");  // without echo
}

TEST_F(ScreenModel, ReadLineEchoesAndEditsInTheCurrentColour) {
  ConsoleWriteText("> ");
  ConsoleSetColour(11);
  Type("\b12\b3");
  ConsolePushKey(Key{0, 75});  // a key without a character is no part of the line
  Type("4\r");
  EXPECT_EQ(ConsoleReadLine(), "134");
  EXPECT_EQ(ScreenRow(0), "> 134");  // Backspace on an empty line keeps the prompt
  EXPECT_EQ(ScreenAttr(0, 2), 11);
  EXPECT_EQ(ScreenAttr(0, 0), 7);
  EXPECT_EQ(Screen.row, 1);
  EXPECT_EQ(Screen.col, 0);
}

TEST_F(ScreenModel, ReadLineKeepsTheFirst255Bytes) {
  Type(std::string(300, 'x') + "\r");
  EXPECT_EQ(ConsoleReadLine(), std::string(kTextMax, 'x'));
  EXPECT_EQ(ScreenRow(3), std::string(kTextMax - 3 * kScreenCols, 'x'));
}

TEST_F(ScreenModel, TypedSourceTextEndsAtCtrlZOrCtrlD) {
  const struct {
    const char* keys;
    const char* text;
    std::vector<std::string> rows;  // what the echo leaves on the screen
    const char* rest;               // the next line read
  } cases[] = {
      {"PROGRAM\r[a\bb]\r\x1a\r42\r", "PROGRAM\r\n[b]\r\n", {"PROGRAM", "[b]", "^Z"}, "42"},
      {"[z]\x1a tail\r42\r", "[z]", {"[z]^Z tail"}, "42"},           // the text ends before the ^Z
      {"[a]\x1a\b\r[b]\x1a\r", "[a]\r\n[b]", {"[a]", "[b]^Z"}, ""},  // Backspace takes ^Z back
      {"[x]\r\x04"
       "42\r",
       "[x]\r\n",
       {"[x]", ""},
       "42"},                                                     // Ctrl+D on an empty line
      {"[x]\x04\r\x1a\r", "[x]\x04\r\n", {"[x]\x04", "^Z"}, ""},  // elsewhere it is typed
      {"[a]\r[b]", "[a]\r\n[b]", {"[a]", "[b]"}, ""},             // the end of input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshProcess();
    Type(c.keys);
    bool typed = false;
    EXPECT_EQ(ConsoleReadText(typed), c.text);
    EXPECT_TRUE(typed);
    for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(ScreenRow(int(r)), c.rows[r]) << r;
    EXPECT_EQ(ConsoleReadLine(), c.rest);
  }
}

TEST_F(ScreenModel, ReadsAfterTheEndOfInputStopAtTheLimit) {
  // Each way of reading answers as before until the limit, then ends the program.
  const struct {
    const char* what;
    std::function<void()> read;
  } reads[] = {
      {"key", [] { EXPECT_EQ(ConsoleReadKey(), 26); }},
      {"line", [] { EXPECT_EQ(ConsoleReadLine(), ""); }},
      {"number", [] { EXPECT_EQ(ReadCell(2), 0); }},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    ConsoleAttach(nullptr, std::make_unique<ScriptInput>(std::deque<std::string>{"7"}));
    EXPECT_EQ(ConsoleReadLine(), "7");
    for (int i = 1; i < kEndedInputReads; ++i) r.read();
    EXPECT_EQ(ExitCodeOf(r.read), kExitNoInput) << "read number " << kEndedInputReads << " after the end";
  }
}

TEST_F(ScreenModel, TheWaitAtTheEndIsNoReadOnAnEndedInput) {
  // A program that made one read fewer than the limit still ends as it should.
  ConsoleAttach(nullptr, std::make_unique<ScriptInput>(std::deque<std::string>{}));
  for (int i = 1; i < kEndedInputReads; ++i) EXPECT_EQ(ConsoleReadKey(), 26);
  EXPECT_EQ(ExitCodeOf(EndOfProgram), 0);
}

}  // namespace
