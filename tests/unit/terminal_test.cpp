// Keys from a terminal in stream mode: the byte sequences terminals send, and the terminal
// modes set for reading keys and given back afterwards. The last screen as text, as the
// terminal leaves it in its scrollback and --dump-screen writes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "console_fixture.h"
#include "host/screen_text.h"
#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "machine/process.h"

namespace {

struct KeyCase {
  std::string bytes;
  size_t length;  // bytes the key takes
  Key key;
};

// Each case decoded from UTF-8 bytes, with `final` (nothing more is coming) or without.
template <size_t N>
void ExpectKeys(const KeyCase (&cases)[N], bool final) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Key key{99, 99};
    EXPECT_EQ(DecodeTtyKey(c.bytes, true, final, key), c.length);
    EXPECT_EQ(key.code, c.key.code);
    EXPECT_EQ(key.scan, c.key.scan);
  }
}

TEST(TtyKeys, SequencesBecomePcKeys) {
  const KeyCase cases[] = {
      {"\x1b[A", 3, {0, 72}},
      {"\x1bOB", 3, {0, 80}},
      {"\x1b[D", 3, {0, 75}},
      {"\x1b[1;5C", 6, {0, 77}},
      {"\x1b[H", 3, {0, 71}},
      {"\x1b[1~", 4, {0, 71}},
      {"\x1b[7~", 4, {0, 71}},
      {"\x1b[F", 3, {0, 79}},
      {"\x1b[4~", 4, {0, 79}},
      {"\x1b[5~", 4, {0, 73}},
      {"\x1b[6~", 4, {0, 81}},
      {"\x1b[2~", 4, {0, 82}},
      {"\x1b[3;2~", 6, {0, 83}},
      {"\x1bOP", 3, {0, 59}},
      {"\x1b[11~", 5, {0, 59}},
      {"\x1b[[E", 4, {0, 63}},
      {"\x1b[15~", 5, {0, 63}},
      {"\x1b[21~", 5, {0, 68}},
      {"\x1b[23~", 5, {0, 133}},
      {"\x1b[24~", 5, {0, 134}},
      {"\x1b[Z", 3, {0, 15}},
      {"\x1bOM", 3, {13, 0x1C}},
      {"\x1b[99~", 5, {0, 0}},
      {"\x1b[M", 3, {0, 0}},
      {"\n", 1, {13, 0x1C}},
      {"\r", 1, {13, 0x1C}},
      {"\x7f", 1, {8, 0x0E}},
      {"\x08", 1, {8, 0x0E}},
      {"\t", 1, {9, 0x0F}},
      {"a", 1, {'a', 0x1E}},
      {"Z", 1, {'Z', 0x2C}},
      {" ", 1, {' ', 0x39}},
      {"7", 1, {'7', 0x08}},
      {"\x01", 1, {1, 0x1E}},
      {std::string("\0", 1), 1, {0, 3}},
      {"\xd1\x8f!", 2, {239, 0}},
      {"\xd0\x9f", 2, {0x8F, 0}},
      {"\xe2\x82\xac", 3, {0, 0}},
      {"\x80", 1, {0, 0}},
  };
  ExpectKeys(cases, false);
}

// Esc and a key, as terminals send Alt with it, and in UTF-8 a byte that begins no
// character, as those that send Alt as the eighth bit do: the BIOS's Alt keys.
TEST(TtyKeys, AltKeysAreTheBiosAltKeys) {
  const KeyCase cases[] = {
      {"\x1bx", 2, {0, 0x2D}},      {"\x1bX", 2, {0, 0x2D}},   {"\x1b\x31", 2, {0, 0x78}},  // Alt+1
      {"\x1b\x30", 2, {0, 0x81}},                                                           // Alt+0
      {"\x1b-", 2, {0, 0x82}},      {"\x1b=", 2, {0, 0x83}},   {"\x1b!", 2, {0, 0x78}},    {"\x1b;", 2, {0, 0x27}},
      {"\x1b/", 2, {0, 0x35}},      {"\x1b ", 2, {' ', 0x39}}, {"\x1b\r", 2, {0, 0x1C}},   {"\x1b\x7f", 2, {0, 0x0E}},
      {"\x1b\t", 2, {0, 0xA5}},     {"\x1bOP", 3, {0, 59}},  // still F1
      {"\x1b[A", 3, {0, 72}},                                // still Up
      {"\x1b\x1b", 1, {27, 1}},                              // Esc twice: the first on its own
      {"\x1b\x18", 1, {27, 1}},                              // Esc, then Ctrl+X on its own
      {"\x1b\xd1\x8f", 1, {27, 1}},                          // Esc, then the letter on its own
      {"\xf8", 1, {0, 0x2D}},                                // 8-bit meta
      {"\xe1x", 1, {0, 0x1E}},      {"\xb1", 1, {0, 0x78}},    {"\xff", 1, {0, 0x0E}},     {"\x82", 1, {0, 0}},
  };
  ExpectKeys(cases, true);
  Key key;
  EXPECT_EQ(DecodeTtyKey("\xf8", false, false, key), 1u);  // code page 866 has no meta bit
  EXPECT_EQ(key.code, 0xF8);
}

TEST(TtyKeys, UnfinishedSequencesWaitUnlessNoMoreComes) {
  // With no more coming: a lone Esc is the Esc key, "Esc [" and "Esc O" are Alt+[ and Alt+O,
  // a broken character's first byte is Alt with its low seven bits (8-bit meta) or dropped.
  const KeyCase cases[] = {
      {"\x1b", 1, {27, 1}},   {"\x1b[", 2, {0, 0x1A}}, {"\x1bO", 2, {0, 0x18}},    {"\x1b[1;5", 1, {27, 1}},
      {"\x1b[[", 1, {27, 1}}, {"\xd1", 1, {0, 0x10}},  {"\xe2\x82", 1, {0, 0x30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Key key;
    EXPECT_EQ(DecodeTtyKey(c.bytes, true, false, key), 0u);
    EXPECT_EQ(DecodeTtyKey(c.bytes, true, true, key), c.length);
    EXPECT_EQ(key.code, c.key.code);
    EXPECT_EQ(key.scan, c.key.scan);
  }
}

TEST(TtyKeys, Cp866BytesAreTheirOwnCodes) {
  Key key;
  EXPECT_EQ(DecodeTtyKey("\xef\xd1", false, false, key), 1u);
  EXPECT_EQ(key.code, 0xEF);
  EXPECT_EQ(key.scan, 0);
}

// A pseudo-terminal: the test types into the master side, the input reads the slave.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  tcflag_t LocalModes() {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }
  int master_ = -1, slave_ = -1;
};

// Ctrl+S holds the program until the next key, which goes nowhere; a second Ctrl+S ends
// the hold as any key does. The terminal's own flow control is off, so Ctrl+S reaches us.
TEST_F(Pty, CtrlSHoldsUntilTheNextKey) {
  auto input = MakeTtyInput(slave_, true);
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_FALSE(t.c_iflag & IXON);
  Key key;
  Type("\x13xy\x13\x13z");
  const Key want[] = {{'y', 0x15}, {'z', 0x2C}};
  for (const Key& w : want) {
    ASSERT_TRUE(input->Poll(key, 2000));
    EXPECT_EQ(key.code, w.code);
    EXPECT_EQ(key.scan, w.scan);
  }
  // The hold lasts while no key comes.
  Type("\x13");
  auto start = std::chrono::steady_clock::now();  // before the typist's sleep begins
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Type("ab");
  });
  ASSERT_TRUE(input->Poll(key, 0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  later.join();
  EXPECT_EQ(key.code, 'b');
  input->Shutdown();
}

TEST_F(Pty, KeysAreReadRawAndTheModesComeBack) {
  tcflag_t before = LocalModes();
  ASSERT_TRUE(before & ICANON);
  auto input = MakeTtyInput(slave_, true);
  tcflag_t raw = LocalModes();
  EXPECT_FALSE(raw & ICANON);
  EXPECT_FALSE(raw & ECHO);
  EXPECT_TRUE(raw & ISIG);  // Ctrl+C still interrupts

  Key key;
  EXPECT_FALSE(input->Poll(key, 0));
  Type("x\x1b[A\xd1\x8f\r");  // no Enter needed for the keys before it
  const Key want[] = {{'x', 0x2D}, {0, 72}, {239, 0}, {13, 0x1C}};
  for (const Key& w : want) {
    ASSERT_TRUE(input->Poll(key, 2000));
    EXPECT_EQ(key.code, w.code);
    EXPECT_EQ(key.scan, w.scan);
  }
  Type("\x1b");
  EXPECT_FALSE(input->Poll(key, 0));  // maybe the start of a sequence: not yet a key
  ASSERT_TRUE(input->Poll(key, 2000));
  EXPECT_EQ(key.code, 27);

  input->Shutdown();
  EXPECT_EQ(LocalModes(), before);
}

// Records the notes it is given; holds the terminal as the full-screen view does, or not.
class NoteRecorder final : public ConsoleRenderer {
 public:
  using Notes = std::vector<std::pair<std::string, bool>>;
  NoteRecorder(bool holds, Notes& notes) : holds_(holds), notes_(notes) {}
  void Written(uint8_t) override {}
  bool HoldsTerminal() const override { return holds_; }
  bool Note(std::string_view utf8, bool lasting) override {
    notes_.emplace_back(utf8, lasting);
    return holds_;
  }

 private:
  bool holds_;
  Notes& notes_;
};

// What the user must see when it happens goes over the view at once, for a while, and a hint
// until the next one; without the view nothing is put over the screen.
TEST(Notes, GoOverTheViewWhenTheyHappen) {
  console_fixture::FreshProcess();
  NoteRecorder::Notes notes;
  ConsoleAttach(std::make_unique<NoteRecorder>(true, notes), nullptr);
  Notice("no sound: none");
  ConsoleHint("how to end it");
  ConsoleHint({});
  EXPECT_EQ(notes, (NoteRecorder::Notes{{"zirko: no sound: none", false}, {"how to end it", true}, {"", true}}));
  notes.clear();
  ConsoleAttach(std::make_unique<NoteRecorder>(false, notes), nullptr);
  Notice("no sound: none");
  EXPECT_TRUE(notes.empty());
  console_fixture::FreshProcess();
}

// A source text is typed (and echoed) unless the input comes in whole lines.
TEST(Notes, TypedTextIsTheKeyboards) {
  console_fixture::FreshProcess();
  ConsoleAttach(nullptr, std::make_unique<console_fixture::ScriptInput>(std::deque<std::string>{"PROGRAM"}));
  EXPECT_FALSE(ConsoleTextIsTyped());
  ConsoleAttach(nullptr, MakeTtyInput(-1, true));
  EXPECT_TRUE(ConsoleTextIsTyped());
  console_fixture::FreshProcess();
}

class LastScreen : public ::testing::Test {
 protected:
  void SetUp() override { console_fixture::FreshProcess(); }
  void TearDown() override { console_fixture::FreshProcess(); }
  static void Put(int row, int col, std::string_view bytes, uint8_t attr = 7) {
    for (char b : bytes) {
      ScreenChar(row, col) = uint8_t(b);
      ScreenAttr(row, col++) = attr;
    }
  }
};

TEST_F(LastScreen, RowsAreCutToTheWidthAndTrimmed) {
  Put(0, 0, "ab");
  Put(0, 79, "c");
  Put(2, 0, "\x8f\x01");  // П and ☺
  Put(2, 3, std::string("\0", 1));
  Put(3, 0, "   ", 0x17);  // blanks on blue: blank without colours
  const std::string pad(77, ' ');
  struct Case {
    bool utf8;
    int width;
    std::string want;
  } cases[] = {
      {true, 80, "ab" + pad + "c\n\nП☺\n"},
      {true, 40, "ab\n\nП☺\n"},  // cut, not wrapped
      {true, 1, "a\n\nП\n"},
      {true, 0, ""},
      {false, 80, "ab" + pad + "c\n\n\x8f\n"},  // the control byte would act: a blank, trimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "utf8 " << c.utf8 << ", width " << c.width);
    EXPECT_EQ(ScreenText(c.utf8, c.width, false), c.want);
  }
  ConsoleClear();
  EXPECT_EQ(ScreenText(true, 80, false), "");
}

TEST_F(LastScreen, ColoursShowBackgroundsAndBlanksOnThem) {
  Put(0, 0, "x", 0x0C);
  Put(1, 0, "ab", 0x1E);  // yellow on blue
  Put(1, 2, "  ", 0x4F);  // blanks on red reach to the end of the row
  Put(1, 4, " ", 0x87);   // blinking blank on black: nothing to see
  EXPECT_EQ(ScreenText(true, 80, true),
            "\x1b[0;91;40mx\x1b[0m\n"
            "\x1b[0;93;44mab\x1b[0;97;41m  \x1b[0m\n");
  std::string escape;
  AppendColourEscape(escape, 0xF9, false);  // blinking light blue on light grey
  AppendColourEscape(escape, 0x0A, false);  // the stream leaves black to the terminal
  EXPECT_EQ(escape, "\x1b[0;5;94;47m\x1b[0;92m");
}

}  // namespace
