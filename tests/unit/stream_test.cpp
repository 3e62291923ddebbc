// The console as a plain byte stream: what pipes and files receive, and keys and lines from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include "console_fixture.h"
#include "host/stream_console.h"
#include "machine/cp866.h"

using namespace console_fixture;

namespace {

// A file the stream renderer writes to, read back whole.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  int fd() const { return fileno(file_); }
  std::string Text() const {
    std::string all;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(fd(), buf, sizeof buf, at)) > 0; at += n) all.append(buf, size_t(n));
    return all;
  }

 private:
  std::FILE* file_;
};

// Bytes from a pipe whose writing end is closed: the input ends after them.
int PipeWith(const std::string& bytes) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  EXPECT_EQ(::write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(p[1]);
  return p[0];
}

class StreamConsole : public ::testing::Test {
 protected:
  void SetUp() override { FreshProcess(); }
  void TearDown() override {
    FreshProcess();
    if (inFd_ >= 0) ::close(inFd_);
  }
  // What the stream receives for bytes written to the console. The text goes in one call
  // (the renderer hears of a row's printing part at once, as from a print statement, a
  // text service or a cell text) and again one byte at a time (the console port), each way
  // also with every CR LF as the line-end operation: all must give the same bytes.
  std::string Render(std::string_view bytes, bool utf8 = true, bool colour = false) {
    auto writeText = [](std::string_view part, bool asBytes) {
      if (!asBytes) return ConsoleWriteText(part);
      for (char b : part) ConsoleWrite(uint8_t(b));
    };
    std::string whole = RenderBy(utf8, colour, [&] { ConsoleWriteText(bytes); });
    for (bool asBytes : {false, true})
      for (bool lineEnds : {false, true}) {
        SCOPED_TRACE(std::string(asBytes ? "byte by byte" : "as text") + (lineEnds ? ", CR LF as line ends" : ""));
        EXPECT_EQ(RenderBy(utf8, colour,
                           [&] {
                             std::string_view rest = bytes;
                             for (size_t at; lineEnds && (at = rest.find("\r\n")) != rest.npos;
                                  rest.remove_prefix(at + 2)) {
                               writeText(rest.substr(0, at), asBytes);
                               ConsoleLineEnd();
                             }
                             writeText(rest, asBytes);
                           }),
                  whole);
      }
    return whole;
  }
  template <typename Writes>
  static std::string RenderBy(bool utf8, bool colour, Writes writes) {
    Captured out;
    ConsoleAttach(MakeStreamRenderer(out.fd(), utf8, colour), nullptr);
    writes();
    ConsoleShutdown();
    ConsoleAttach(nullptr, nullptr);
    return out.Text();
  }
  void Input(const std::string& bytes, bool utf8 = true) {
    inFd_ = PipeWith(bytes);
    ConsoleAttach(nullptr, MakeStreamInput(inFd_, utf8));
  }
  int inFd_ = -1;
};

TEST_F(StreamConsole, BytesBecomeTheirGlyphsInUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x8f\xe0\xa8\xa2\xa5\xe2", "Привет"},
      {"\x01\x02\x1b\x7f", "\u263A\u263B\u2190\u2302"},  // control bytes show their glyphs
      {"\xb0\xc5\xdb\xf0\xfc\xff", "\u2591\u253C\u2588\u0401\u2116\u00A0"},
      {std::string("\0", 1), " "},
      {"\x07\x08", "\x07\x08"},  // beep and backspace keep their meaning
      {"a\r\nb\n", "a\nb\n"},    // CR LF is one line end
      {"a\rb", "a\rb"},          // a CR alone stays
      {"a\r", "a\r"},            // also at the very end
      // A CR before a line end stands alone: the line end takes only the CR next to its LF.
      {"a\r\r\nb", "a\r\nb"},
      {"\r\r\r\n", "\r\r\n"},
      {"\r\n\r\n\n", "\n\n\n"},
      {"\n\r\n\r", "\n\n\r"},
      {"a\r\x07\r\n", "a\r\x07\n"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(Cp866ToUtf8(in));
    EXPECT_EQ(Render(in), want);
  }
}

TEST_F(StreamConsole, TextLongerThanTheBufferComesWholeInEitherCharset) {
  // Every byte but those that act, a line end after each 100, colours changing between
  // lines: past the renderer's buffer many times.
  std::string line;
  for (int b = 0; b < 256; ++b)
    if (b != 7 && b != 8 && b != 10 && b != 13) line += char(b);
  line.resize(100, 'x');
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "utf-8" : "cp866");
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
      expected += "\x1b[0;" + std::to_string(i % 2 ? 93 : 32) + "m";
      expected += (utf8 ? Cp866ToUtf8(line) : line) + "\n";
    }
    expected += "\x1b[0m";
    auto lines = [&](bool oneByOne) {
      for (int i = 0; i < 2000; ++i) {
        ConsoleSetColour(i % 2 ? 14 : 2);
        if (oneByOne) {
          for (char b : line) ConsoleWrite(uint8_t(b));
        } else {
          ConsoleWriteText(line);
        }
        ConsoleLineEnd();
      }
    };
    EXPECT_EQ(RenderBy(utf8, true, [&] { lines(false); }), expected);
    EXPECT_EQ(RenderBy(utf8, true, [&] { lines(true); }), expected);
  }
}

TEST_F(StreamConsole, LineEndSplitByARefreshIsStillOne) {
  Captured out;
  ConsoleAttach(MakeStreamRenderer(out.fd(), true, false), nullptr);
  ConsoleWriteText("a\r");
  ConsoleRefresh();
  ConsoleWriteText("\nb");
  ConsoleShutdown();
  EXPECT_EQ(out.Text(), "a\nb");
}

// The number port's lines give the stream what the same bytes written one at a time give,
// whatever the stream holds back or owes before them.
TEST_F(StreamConsole, NumberLinesComeAsTheirBytesWould) {
  const struct {
    const char* what;
    std::function<void()> before;
  } cases[] = {
      {"nothing", [] {}},
      {"a carriage return held back", [] { ConsoleWrite(13); }},
      {"a colour to show", [] { ConsoleSetColour(12); }},
      {"a nearly full buffer", [] { ConsoleWriteText(std::string(65533, 'x')); }},
      {"a row nearly full", [] { ConsoleWriteText(std::string(77, 'y')); }},
  };
  const int32_t values[] = {5, -17, 32767, -32768, 100, 0};
  for (const auto& c : cases)
    for (bool utf8 : {true, false})
      for (bool colour : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (utf8 ? ", utf-8" : ", cp866") + (colour ? ", colour" : ""));
        auto lines = [&](bool asBytes) {
          c.before();
          for (int32_t v : values) {
            if (!asBytes) {
              ConsoleWriteNumberLine(v);
              continue;
            }
            for (char b : std::to_string(v)) ConsoleWrite(uint8_t(b));
            ConsoleWrite(13);
            ConsoleWrite(10);
          }
        };
        EXPECT_EQ(RenderBy(utf8, colour, [&] { lines(false); }), RenderBy(utf8, colour, [&] { lines(true); }));
      }
}

TEST_F(StreamConsole, Cp866CharsetPassesBytesAsTheyAre) {
  EXPECT_EQ(Render("\x8f\x01\x7f\xff\r\n", false), "\x8f\x01\x7f\xff\n");
}

TEST_F(StreamConsole, ColoursAreEscapesOnlyWhenAsked) {
  auto script = [] {
    ConsoleSetColour(12);
    ConsoleWrite('x');
    ConsoleSetColour(30);  // 14, blinking
    ConsoleLineEnd();      // line ends carry no colour
    ConsoleWrite('y');
    ConsoleWrite('z');
    ConsoleSetColour(1);
    ConsoleGotoXY(5, 5);
    ConsoleClear();
    ConsoleWrite('w');
  };
  for (bool colour : {false, true}) {
    Captured out;
    ConsoleAttach(MakeStreamRenderer(out.fd(), true, colour), nullptr);
    script();
    ConsoleShutdown();
    EXPECT_EQ(out.Text(), colour ? "\x1b[0;91mx\n\x1b[0;5;93myz\x1b[0;34mw\x1b[0m" : "x\nyzw");
  }
}

TEST_F(StreamConsole, KeysAreCharactersWithTheEndAsCtrlZ) {
  Input("a\xd1\x8f\r\n\n\x1b\xe2\x82\xac!");  // € has no byte in code page 866: dropped
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleReadKey(), 239);  // я
  EXPECT_EQ(ConsoleReadKey(), 13);   // CR LF: one Enter
  EXPECT_EQ(ConsoleReadKey(), 13);
  EXPECT_EQ(ConsoleReadKey(), 27);
  EXPECT_EQ(ConsoleReadKey(), '!');
  EXPECT_EQ(ConsoleReadKey(), 26);
  EXPECT_TRUE(ConsoleInputEnded());
  EXPECT_EQ(ConsoleReadKey(), 26);
}

TEST_F(StreamConsole, LinesComeWholeWithoutEcho) {
  Input("one\r\nПривет\nlast");
  EXPECT_EQ(ConsoleReadLine(), "one");
  EXPECT_EQ(ConsoleReadLine(), Utf8ToCp866("Привет"));
  EXPECT_EQ(ConsoleReadLine(), "last");  // the last line needs no line end
  EXPECT_EQ(ConsoleReadLine(), "");
  EXPECT_TRUE(ConsoleInputEnded());
  EXPECT_EQ(ScreenRow(0), "");
}

TEST_F(StreamConsole, APipedLineKeepsTheBytesATypedOneCan) {
  // Counted in code page 866 bytes, after the conversion from UTF-8.
  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "Я";
  Input(std::string(300, 'x') + "\n" + cyrillic + "\nnext\n");
  EXPECT_EQ(ConsoleReadLine(), std::string(kTextMax, 'x'));
  EXPECT_EQ(ConsoleReadLine(), std::string(kTextMax, '\x9f'));
  EXPECT_EQ(ConsoleReadLine(), "next");
}

TEST_F(StreamConsole, Cp866InputIsTakenAsItIs) {
  Input("\xef\xd1\n", false);
  EXPECT_EQ(ConsoleReadKey(), 0xEF);
  EXPECT_EQ(ConsoleReadKey(), 0xD1);
  EXPECT_EQ(ConsoleReadKey(), 13);
}

TEST_F(StreamConsole, SourceTextComesAsItIsUpToByte26) {
  // Bytes untouched (the loader decides their character set); the rest stays for reads.
  Input(
      "name\n[Ж]\r\n[b]\x1a"
      "7\r\n\x1a[c]");
  EXPECT_EQ(ConsoleReadLine(), "name");
  bool typed = true;
  EXPECT_EQ(ConsoleReadText(typed), "[Ж]\r\n[b]");
  EXPECT_FALSE(typed);
  EXPECT_EQ(ConsoleReadLine(), "7");
  EXPECT_EQ(ConsoleReadText(typed), "");
  EXPECT_EQ(ConsoleReadText(typed), "[c]");  // the end of input ends a text too
  EXPECT_TRUE(ConsoleInputEnded());
}

TEST_F(StreamConsole, CtrlCWhileAPipeIsAwaitedEndsTheProcess) {
  // The pipe stays open and silent; Ctrl+C (SIGINT) comes while the read waits, again and
  // again until the read gives up, so that it cannot come too early.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ConsoleAttach(nullptr, MakeStreamInput(p[0], true));
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction saved[4];
  for (int i = 0; i < 4; ++i) sigaction(signals[i], nullptr, &saved[i]);
  InstallSignalHandlers();
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "source text" : "line");
    BreakPending = 0;
    std::atomic<bool> done = false;
    std::thread interrupt([reader = pthread_self(), &done] {
      while (!done) {
        pthread_kill(reader, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    int code = ExitCodeOf([text] {
      bool typed;
      if (text)
        ConsoleReadText(typed);
      else
        ConsoleReadLine();
    });
    done = true;
    interrupt.join();
    EXPECT_EQ(code, 255);
  }
  BreakPending = 0;
  for (int i = 0; i < 4; ++i) sigaction(signals[i], &saved[i], nullptr);
  ConsoleAttach(nullptr, nullptr);
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
