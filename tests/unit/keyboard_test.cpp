// The PC keyboard: the code and scan code of every key in each of its four columns (plain,
// Shift, Ctrl, Alt) as the BIOS gives them, the keys a host hands it, the Pause hold and
// Ctrl+Break.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>

#include "console_fixture.h"
#include "machine/keyboard.h"
#include "machine/process.h"

namespace {

struct Cell {
  int code, scan;  // scan 0: the key gives nothing there
};
struct Row {
  PcKey key;
  Cell plain, shift, ctrl, alt;
};

void ExpectRow(const Row& r) {
  SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << int(r.key));
  const Cell want[] = {r.plain, r.shift, r.ctrl, r.alt};
  const int mods[] = {0, kModShift, kModCtrl, kModAlt};
  for (int column = 0; column < 4; ++column) {
    Key k = PcKeyCode(r.key, mods[column]);
    EXPECT_EQ(k.code, want[column].scan ? want[column].code : 0) << "column " << column;
    EXPECT_EQ(k.scan, want[column].scan) << "column " << column;
  }
}

// The typing keys of the US layout: each row of keys from its first scan code, its
// characters plain and with Shift. Ctrl gives the control code of a letter; Alt gives 0 and
// the key's scan code, the row of digits, - and = scan codes of their own.
TEST(PcKeyboard, TypingKeysInEveryColumn) {
  struct KeyRow {
    int firstScan;
    std::string_view plain, shift;
  };
  const KeyRow rows[] = {{0x02, "1234567890-=", "!@#$%^&*()_+"},
                         {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
                         {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                         {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"}};
  // Ctrl with the keys other than letters that give a code.
  const std::pair<char, Cell> ctrlOthers[] = {{'2', {0, 0x03}},    {'6', {0x1E, 0x07}}, {'-', {0x1F, 0x0C}},
                                              {'[', {0x1B, 0x1A}}, {']', {0x1D, 0x1B}}, {'\\', {0x1C, 0x2B}}};
  for (const KeyRow& row : rows)
    for (size_t i = 0; i < row.plain.size(); ++i) {
      char c = row.plain[i];
      int scan = row.firstScan + int(i);
      Cell ctrl{0, 0};
      if (c >= 'a' && c <= 'z') ctrl = {c - 'a' + 1, scan};
      for (const auto& [other, cell] : ctrlOthers)
        if (other == c) ctrl = cell;
      int altScan = row.firstScan == 0x02 ? 0x78 + int(i) : scan;
      ExpectRow({PcKey(scan), {c, scan}, {row.shift[i], scan}, ctrl, {0, altScan}});
      EXPECT_EQ(CharScan(uint8_t(c)), scan) << c;
      EXPECT_EQ(CharScan(uint8_t(row.shift[i])), scan) << row.shift[i];
    }
}

TEST(PcKeyboard, OtherKeysInEveryColumn) {
  const Row rows[] = {
      {PcKey::kEsc, {27, 0x01}, {27, 0x01}, {27, 0x01}, {0, 0x01}},
      {PcKey::kBackspace, {8, 0x0E}, {8, 0x0E}, {127, 0x0E}, {0, 0x0E}},
      {PcKey::kTab, {9, 0x0F}, {0, 0x0F}, {0, 0x94}, {0, 0xA5}},
      {PcKey::kEnter, {13, 0x1C}, {13, 0x1C}, {10, 0x1C}, {0, 0x1C}},
      {PcKey::kSpace, {' ', 0x39}, {' ', 0x39}, {' ', 0x39}, {' ', 0x39}},
      {PcKey::kIntlBackslash, {'\\', 0x56}, {'|', 0x56}, {0, 0}, {0, 0x56}},
      {PcKey::kF1, {0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}},
      {PcKey::kF10, {0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}},
      {PcKey::kF11, {0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}},
      {PcKey::kF12, {0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}},
      // The keypad with Num Lock on.
      {PcKey::kKp7, {'7', 0x47}, {'7', 0x47}, {0, 0x77}, {0, 0x47}},
      {PcKey::kKp5, {'5', 0x4C}, {'5', 0x4C}, {0, 0x8F}, {0, 0x4C}},
      {PcKey::kKp0, {'0', 0x52}, {'0', 0x52}, {0, 0x92}, {0, 0x52}},
      {PcKey::kKpDecimal, {'.', 0x53}, {'.', 0x53}, {0, 0x93}, {0, 0x53}},
      {PcKey::kKpMultiply, {'*', 0x37}, {'*', 0x37}, {0, 0x96}, {0, 0x37}},
      {PcKey::kKpMinus, {'-', 0x4A}, {'-', 0x4A}, {0, 0x8E}, {0, 0x4A}},
      {PcKey::kKpPlus, {'+', 0x4E}, {'+', 0x4E}, {0, 0x90}, {0, 0x4E}},
      // The keys that send E0 first.
      {PcKey::kKpDivide, {'/', 0x35}, {'/', 0x35}, {0, 0x95}, {0, 0xA4}},
      {PcKey::kKpEnter, {13, 0x1C}, {13, 0x1C}, {10, 0x1C}, {0, 0xA6}},
      {PcKey::kHome, {0, 0x47}, {0, 0x47}, {0, 0x77}, {0, 0x97}},
      {PcKey::kUp, {0, 0x48}, {0, 0x48}, {0, 0x8D}, {0, 0x98}},
      {PcKey::kPageUp, {0, 0x49}, {0, 0x49}, {0, 0x84}, {0, 0x99}},
      {PcKey::kLeft, {0, 0x4B}, {0, 0x4B}, {0, 0x73}, {0, 0x9B}},
      {PcKey::kRight, {0, 0x4D}, {0, 0x4D}, {0, 0x74}, {0, 0x9D}},
      {PcKey::kEnd, {0, 0x4F}, {0, 0x4F}, {0, 0x75}, {0, 0x9F}},
      {PcKey::kDown, {0, 0x50}, {0, 0x50}, {0, 0x91}, {0, 0xA0}},
      {PcKey::kPageDown, {0, 0x51}, {0, 0x51}, {0, 0x76}, {0, 0xA1}},
      {PcKey::kInsert, {0, 0x52}, {0, 0x52}, {0, 0x92}, {0, 0xA2}},
      {PcKey::kDelete, {0, 0x53}, {0, 0x53}, {0, 0x93}, {0, 0xA3}},
      // Shift keys and Pause give no code of their own.
      {PcKey::kLShift, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {PcKey::kPause, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Row& r : rows) ExpectRow(r);
  // Alt wins over Ctrl, Ctrl over Shift.
  EXPECT_EQ(PcKeyCode(PcKey::kF1, kModShift | kModCtrl | kModAlt).scan, 0x68);
  EXPECT_EQ(PcKeyCode(PcKey::kF1, kModShift | kModCtrl).scan, 0x5E);
}

// Control codes come at the keys that type them with Ctrl, or at their own keys.
TEST(PcKeyboard, ControlCodesAtTheirKeys) {
  const std::pair<int, int> cases[] = {{0, 0x03},  {1, 0x1E},    {8, 0x0E},    {9, 0x0F},   {10, 0x1C},  {13, 0x1C},
                                       {27, 0x01}, {0x1C, 0x2B}, {0x1F, 0x0C}, {127, 0x0E}, {' ', 0x39}, {0x80, 0x00}};
  for (const auto& [code, scan] : cases) EXPECT_EQ(CharScan(uint8_t(code)), scan) << code;
}

class KeyboardPresses : public ::testing::Test {
 protected:
  void SetUp() override { console_fixture::FreshProcess(); }
  void TearDown() override {
    BreakPending = 0;
    console_fixture::FreshProcess();
  }
  // The keys in the console's queue, as "code/scan" each.
  static std::string Queue() {
    std::string s;
    Key k;
    while (ConsolePeekKey(k)) {
      k = ConsoleWaitKey();
      s += std::to_string(k.code) + "/" + std::to_string(k.scan) + " ";
    }
    return s;
  }
};

TEST_F(KeyboardPresses, KeysJoinTheQueueAndTypingKeysLeaveTheirTextToTheHost) {
  EXPECT_EQ(KeyboardPress(PcKey::kA, 0), KeyPress::kText);
  EXPECT_EQ(KeyboardPress(PcKey::kA, kModShift), KeyPress::kText);
  EXPECT_EQ(PcKeyScan(PcKey::kKpDivide), 0x35);
  EXPECT_EQ(KeyboardPress(PcKey::kA, kModCtrl), KeyPress::kDone);
  EXPECT_EQ(KeyboardPress(PcKey::kMinus, kModAlt), KeyPress::kDone);
  EXPECT_EQ(KeyboardPress(PcKey::kSpace, kModAlt), KeyPress::kDone);
  EXPECT_EQ(KeyboardPress(PcKey::kF1, kModShift), KeyPress::kDone);
  EXPECT_EQ(KeyboardPress(PcKey::kLCtrl, kModCtrl), KeyPress::kDone);  // nothing
  EXPECT_EQ(KeyboardPress(PcKey::k1, kModCtrl), KeyPress::kDone);      // nothing either
  EXPECT_EQ(KeyboardPress(PcKey::kEnter, 0), KeyPress::kDone);
  EXPECT_EQ(Queue(), "1/30 0/130 32/57 0/84 13/28 ");
}

// Pause holds until the next key, a shift key alone being none; that key goes nowhere, nor
// its text. Keys typed before the Pause stay in the queue.
TEST_F(KeyboardPresses, PauseHoldsUntilTheNextKey) {
  KeyboardPress(PcKey::kF1, 0);
  EXPECT_EQ(KeyboardPress(PcKey::kPause, 0), KeyPress::kDone);
  EXPECT_TRUE(KeyboardHolding());
  EXPECT_EQ(KeyboardPress(PcKey::kLShift, kModShift), KeyPress::kDone);
  EXPECT_EQ(KeyboardPress(PcKey::kRAlt, 0), KeyPress::kDone);
  EXPECT_TRUE(KeyboardHolding());
  EXPECT_EQ(KeyboardPress(PcKey(CharScan(uint8_t('x'))), kModShift), KeyPress::kDropText);
  EXPECT_FALSE(KeyboardHolding());
  EXPECT_EQ(KeyboardPress(PcKey::kPause, 0), KeyPress::kDone);
  EXPECT_EQ(KeyboardPress(PcKey::kF10, 0), KeyPress::kDone);  // no text to drop
  EXPECT_FALSE(KeyboardHolding());
  KeyboardPress(PcKey::kPause, 0);
  EXPECT_EQ(KeyboardPress(PcKey::kPause, 0), KeyPress::kDone);  // a second Pause ends it too
  EXPECT_FALSE(KeyboardHolding());
  EXPECT_EQ(Queue(), "0/59 ");
  KeyboardPress(PcKey::kPause, 0);
  ResetKeyboard();
  EXPECT_FALSE(KeyboardHolding()) << "a new process starts without a hold";
}

// Ctrl+C and Ctrl+Pause are Ctrl+Break, also during a hold (which they leave to the wait).
TEST_F(KeyboardPresses, CtrlCAndCtrlPauseAreCtrlBreak) {
  for (PcKey key : {PcKey::kC, PcKey::kPause}) {
    BreakPending = 0;
    EXPECT_EQ(KeyboardPress(key, kModCtrl), KeyPress::kDone);
    EXPECT_EQ(BreakPending, SIGINT);
  }
  BreakPending = 0;
  KeyboardPress(PcKey::kPause, 0);
  KeyboardPress(PcKey::kC, kModCtrl | kModShift);
  EXPECT_EQ(BreakPending, SIGINT);
  EXPECT_EQ(Queue(), "");
  KeyboardPress(PcKey::kC, 0);
  EXPECT_EQ(BreakPending, SIGINT);
  EXPECT_FALSE(KeyboardHolding());
}

}  // namespace
