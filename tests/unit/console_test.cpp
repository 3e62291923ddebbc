#include <gtest/gtest.h>

#include "devices/console.h"

namespace {

std::string Row(int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += char(ScreenChar(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ScreenModel, WrapsScrollsAndHandlesControlBytes) {
  ConsoleAttach(nullptr, nullptr);
  ConsoleSetColour(7);
  ConsoleClear();
  ConsoleWriteText(std::string(81, 'x'));
  EXPECT_EQ(Row(0), std::string(80, 'x'));
  EXPECT_EQ(Row(1), "x");
  EXPECT_EQ(Screen.col, 1);
  ConsoleWrite(8);
  ConsoleWrite(8);  // never past column 1
  EXPECT_EQ(Screen.col, 0);
  ConsoleWriteText("ab\rc");
  EXPECT_EQ(Row(1), "cb");
  for (int i = 0; i < 30; ++i) ConsoleLineEnd();
  EXPECT_EQ(Screen.row, kScreenRows - 1);
  EXPECT_EQ(Row(0), "");
}

TEST(ScreenModel, ColoursAboveFifteenBlink) {
  ConsoleSetColour(12);
  EXPECT_EQ(Screen.colour, 12);
  ConsoleSetColour(30);
  EXPECT_EQ(Screen.colour, 14 | 0x80);
  ConsoleGotoXY(81, 1);
  ConsoleGotoXY(10, 5);
  EXPECT_EQ(Screen.col, 9);
  EXPECT_EQ(Screen.row, 4);
  ConsoleGotoXY(0, 3);  // off screen: unmoved
  EXPECT_EQ(Screen.col, 9);
}

}  // namespace
