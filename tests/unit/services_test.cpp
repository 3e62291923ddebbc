#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "exit_trap.h"
#include "interp/byte_files.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/executor.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/process.h"
#include "process_reset.h"

namespace {

// Runs a service as DoService does once both expressions have left a1..a5 in Stack[1..5].
void Service(Value number, const std::vector<Value>& args) {
  int i = 1;
  for (Value v : args) Stack[i++] = v;
  CarryOutService(number);
}

// The exit code the service ends the process with, or -1 when it returns.
int ExitOf(Value number, const std::vector<Value>& args) {
  return ExitCodeOf([&] { Service(number, args); });
}

void PutText(int address, const std::string& bytes) {
  for (unsigned char c : bytes) WriteCell(address++, c);
  WriteCell(address, 0);
}

std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// True when this process holds a descriptor on the file.
bool HeldOpen(const std::string& path) {
  DIR* d = opendir("/proc/self/fd");
  bool held = false;
  while (dirent* e = readdir(d)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, size_t(n)) == path) held = true;
  }
  closedir(d);
  return held;
}

std::string Row(int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += char(ScreenChar(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    ConsoleClear();
    char pattern[] = "/tmp/zirko-services-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ResetProcessState();
    ASSERT_EQ(chdir(old_), 0);
    std::string rm = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(rm.c_str()), 0);
  }
  std::string dir_;
  char old_[4096];
  TrapExit trap_;
};

// Runs one service statement from a code image of its own, through its handler or as the
// run loop runs it, decoded; returns where it left the current position, as an offset into
// the line.
int RunStatement(const std::string& line, bool decoded) {
  std::string image = "\n" + line + "\n\x0b\x0b";
  for (size_t i = 0; i < image.size(); ++i) SetCodeByte(CodePos(i + 1), uint8_t(image[i]));
  CodeLen = CodePos(image.size());
  ForgetCodeTables();  // decoded afresh from this image, whatever ran before
  Level = 1;
  Ret[1] = 2;
  if (decoded)
    RunStatement(kLineService);
  else
    DoService();
  return Ret[1] - 2;
}

TEST_F(Services, StatementEvaluatesBothGroupsAndStopsOnTheLastBracket) {
  for (bool decoded : {false, true}) {
    ConsoleClear();
    EXPECT_EQ(RunStatement("~(20)(14,1,10,5,321)", decoded), 19);
    EXPECT_EQ(ScreenChar(4, 9), 'A');
    ConsolePushKey({'k', 0});
    EXPECT_EQ(RunStatement("~(21)(1$)", decoded), 8);  // an unknown number: only the key is read
    Key k;
    EXPECT_FALSE(ConsolePeekKey(k));
    Stack[2] = 1;
    Stack[3] = 3;
    Stack[4] = 3;
    Stack[5] = 66;
    RunStatement("~(20)(14)", decoded);  // a2..a5 are what earlier expressions left
    EXPECT_EQ(ScreenChar(2, 2), 'B');
    RunStatement("~(19\")(7,1,1,1,0,5-)", decoded);  // the number is Stack[1], the stack empty
    EXPECT_EQ(Row(0), "-5") << decoded;
  }
}

TEST_F(Services, StatementCutShortByItsLineEndDoesNothing) {
  for (bool decoded : {false, true})
    for (const char* line : {"~(20)('x", "~(20)(14,1,1,1,'A"}) {
      ConsoleClear();
      std::string text = line;
      EXPECT_EQ(RunStatement(text, decoded), int(text.size())) << line;  // on the line feed
      EXPECT_EQ(Row(0), "") << line;
    }
}

TEST_F(Services, FileWrittenRepositionedAndReadBack) {
  PutText(10, "ABC");
  Service(10, {10, 1, 1});  // create ABC
  Service(11, {1, 321});    // the low byte, 65
  Service(10, {0, 1, 2});
  Service(12, {1, 20, 21});
  EXPECT_EQ(ReadCell(20), 65);
  EXPECT_EQ(ReadCell(21), 0);
  EXPECT_EQ(ExitOf(12, {1, 20, 21}), 100);
}

TEST_F(Services, ReadFlagSaysWhetherMoreFollow) {
  std::ofstream("data") << "xyz";
  PutText(10, "data");
  Service(10, {10, 2, 0});
  for (int expected : {1, 1, 0}) {
    Service(12, {2, 30, 31});
    EXPECT_EQ(ReadCell(31), expected);
  }
  EXPECT_EQ(ReadCell(30), 'z');
  Service(10, {1, 2, 2});
  Service(11, {2, 'Q'});  // overwrites in place: reads and writes share the position
  Service(13, {2});
  EXPECT_EQ(FileBytes("data"), "xQz");
  EXPECT_EQ(ExitOf(13, {2}), 103);  // closed twice
  EXPECT_TRUE(Files[2].Bound);      // the slot keeps its name
}

TEST_F(Services, FileErrorsComeFromTheSystemsReason) {
  mkdir("adir", 0755);
  std::ofstream("ro") << "keep";
  chmod("ro", 0444);  // read-only whoever runs the test, root included
  PutText(10, "missing");
  PutText(30, "nodir/x");
  PutText(50, "adir");
  PutText(70, "ro");
  struct Case {
    const char* what;
    Value number;
    std::vector<Value> args;
    int code;
  };
  for (const Case& c : {
           Case{"open a missing file", 10, {10, 1, 0}, 2},
           Case{"open in a missing directory", 10, {30, 1, 0}, 3},
           Case{"create in a missing directory", 10, {30, 1, 1}, 3},
           Case{"open a directory", 10, {50, 1, 0}, 5},
           Case{"open a read-only file", 10, {70, 1, 0}, 5},
           Case{"create over a read-only file", 10, {70, 1, 1}, 5},
           Case{"close a slot never opened", 13, {1}, 103},
           Case{"read a slot never opened", 12, {1, 20, 21}, 103},
           Case{"position a slot never opened", 10, {5, 1, 2}, 103},
           Case{"slot 0", 10, {10, 0, 1}, 103},
           Case{"slot 11", 11, {11, 65}, 103},
           Case{"slot -1", 13, {-1}, 103},
       })
    EXPECT_EQ(ExitOf(c.number, c.args), c.code) << c.what;
  EXPECT_EQ(FileBytes("ro"), "keep");
}

TEST_F(Services, ModeWithLowByteZeroOrOneOnlyBinds) {
  PutText(10, "ABC");
  Service(10, {10, 1, 256});
  EXPECT_TRUE(Files[1].Bound);
  EXPECT_EQ(access("ABC", F_OK), -1);
  EXPECT_EQ(ExitOf(11, {1, 65}), 103);
  Service(10, {10, 1, 257});
  EXPECT_EQ(access("ABC", F_OK), -1);
}

TEST_F(Services, NegativePositionFailsTheNextReadOrWrite) {
  PutText(10, "f");
  Service(10, {10, 1, 1});
  Service(11, {1, 'a'});
  Service(10, {-1, 1, 2});
  EXPECT_EQ(ExitOf(12, {1, 20, 21}), 100);
  EXPECT_EQ(ExitOf(11, {1, 'b'}), 101);
  EXPECT_EQ(FileBytes("f"), "a");
}

TEST_F(Services, RebindingAnOpenSlotClosesItsFileFirst) {
  PutText(10, "one");
  PutText(20, "two");
  Service(10, {10, 1, 1});
  Service(11, {1, '1'});
  Service(10, {20, 1, 1});
  EXPECT_FALSE(HeldOpen(dir_ + "/one"));
  Service(11, {1, '2'});
  EXPECT_EQ(FileBytes("one"), "1");
  Service(13, {1});
  EXPECT_EQ(FileBytes("two"), "2");
}

TEST_F(Services, NamesAreCutAndTakenFromCodePage866) {
  PutText(10, Utf8ToCp866("Файл"));
  Service(10, {10, 1, 1});
  EXPECT_EQ(access("Файл", F_OK), 0);
  PutText(100, std::string(90, 'n'));
  Service(10, {100, 2, 1});
  EXPECT_EQ(access(std::string(79, 'n').c_str(), F_OK), 0);
  PutText(200, "sub\\x");  // DOS separators
  mkdir("sub", 0755);
  Service(10, {200, 3, 1});
  EXPECT_EQ(access("sub/x", F_OK), 0);
}

TEST_F(Services, NamesIgnoreCaseLikeDos) {
  std::ofstream("Data.Txt") << "old";
  PutText(10, "DATA.TXT");
  Service(10, {10, 1, 0});
  Service(12, {1, 20, 21});
  EXPECT_EQ(ReadCell(20), 'o');
  PutText(30, "data.txt");
  Service(10, {30, 2, 1});  // creating empties the same file
  Service(11, {2, 'n'});
  Service(13, {2});
  EXPECT_EQ(FileBytes("Data.Txt"), "n");
  EXPECT_EQ(access("data.txt", F_OK), -1);
}

TEST_F(Services, TwoSlotsOnOneFileShareItsBytes) {
  PutText(10, "shared");
  Service(10, {10, 1, 1});
  Service(10, {10, 2, 0});
  Service(11, {1, 'k'});
  Service(12, {2, 20, 21});
  EXPECT_EQ(ReadCell(20), 'k');
}

TEST_F(Services, TwoSlotsSeeEachOthersWritesThroughTheirBlocks) {
  std::ofstream("shared") << "abcdef";
  link("shared", "alias");  // another name, the same file
  PutText(10, "shared");
  PutText(20, "alias");
  Service(10, {10, 1, 0});
  Service(10, {20, 2, 0});
  Service(12, {2, 30, 31});  // slot 2 now holds the file's bytes
  Service(10, {1, 1, 2});
  Service(11, {1, 'X'});
  Service(12, {2, 30, 31});
  EXPECT_EQ(ReadCell(30), 'X');
  Service(10, {6, 2, 2});  // slot 2 appends; slot 1 reads it and the flag that the end moved
  Service(11, {2, 'g'});
  Service(10, {5, 1, 2});
  Service(12, {1, 30, 31});
  EXPECT_EQ(ReadCell(31), 1);
  Service(12, {1, 30, 31});
  EXPECT_EQ(ReadCell(30), 'g');
  Service(10, {0, 2, 2});  // bytes written through both land in the order written
  Service(11, {2, '1'});
  Service(10, {0, 1, 2});
  Service(11, {1, '2'});
  Service(13, {2});
  Service(13, {1});
  EXPECT_EQ(FileBytes("shared"), "2Xcdefg");
}

// A slot that has read from its block reads on from it straight, until something changes
// the slot or its file: each case reads once more after such a change.
TEST_F(Services, ReadsStraightFromTheBlockStopWhereTheSlotOrItsFileChanges) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int want;      // the byte read, or the exit code of the read
    int flag = 1;  // after a read
  };
  const Case cases[] = {
      {"the slot closed", [] { Service(13, {1}); }, 103},
      {"the slot opened on another file",
       [] {
         Service(10, {20, 1, 0});
       },
       'x'},
      {"another slot writing to the file",
       [] {
         Service(10, {10, 2, 0});
         Service(10, {1, 2, 2});
         Service(11, {2, 'B'});
       },
       'B'},
      {"another slot emptying the file",
       [] {
         Service(10, {10, 2, 1});
       },
       100},
      {"the slot written to past its block",
       [] {
         Service(10, {5000, 1, 2});
         Service(11, {1, 'Z'});
         Service(10, {5000, 1, 2});
       },
       'Z', 0},
  };
  PutText(10, "a");
  PutText(20, "b");
  for (const Case& c : cases) {
    std::ofstream("a") << "abcdef";
    std::ofstream("b") << "xyz";
    Service(10, {10, 1, 0});
    Service(12, {1, 30, 31});
    ASSERT_EQ(ReadCell(30), 'a') << c.what;
    c.change();
    if (int code = ExitOf(12, {1, 30, 31}); code != -1) {
      EXPECT_EQ(code, c.want) << c.what;
    } else {
      EXPECT_EQ(ReadCell(30), c.want) << c.what;
      EXPECT_EQ(ReadCell(31), c.flag) << c.what;
    }
    for (Value s : {1, 2}) Service(10, {0, s, 256});  // closed, bound to nothing
  }
}

// A fake machine clock for the periodic work.
int64_t fakeNs = 0;
int64_t FakeNs() { return fakeNs; }
constexpr int64_t kMs = 1000000;

// Keyboard input that has no key at once, so that a key read waits, and lines: what the
// file "f" held when the program began to wait is noted.
std::string heldWhileWaiting;
class WatchingInput final : public KeyInput {
 public:
  bool Poll(Key& key, int timeoutMs) override {
    if (timeoutMs == 0) return false;
    heldWhileWaiting = FileBytes("f");
    key = {'k', 0};
    return true;
  }
  bool WholeLines() const override { return true; }
  std::string ReadWholeLine() override {
    heldWhileWaiting = FileBytes("f");
    return "line";
  }
};

TEST_F(Services, WrittenBytesAreInTheFileWheneverTheProgramCouldBeWatched) {
  SetMachineClock(FakeNs);
  struct Case {
    const char* what;
    std::function<std::string()> point;  // what the file holds there
  };
  const Case cases[] = {
      {"closing",
       [] {
         Service(13, {1});
         return FileBytes("f");
       }},
      {"a key read that waits",
       [] {
         ConsoleAttach(nullptr, std::make_unique<WatchingInput>());
         ConsoleReadKey();
         return heldWhileWaiting;
       }},
      {"a line read",
       [] {
         ConsoleAttach(nullptr, std::make_unique<WatchingInput>());
         ConsoleReadLine();
         return heldWhileWaiting;
       }},
      {"a delay",
       [] {
         WaitHundredths(-1);
         return FileBytes("f");
       }},
      {"a sleep",
       [] {
         ClockSleep(0);
         return FileBytes("f");
       }},
      {"50 ms of running time",
       [] {
         fakeNs += 50 * kMs;
         ServiceEvents();
         return FileBytes("f");
       }},
  };
  PutText(10, "f");
  for (const Case& c : cases) {
    ServiceEvents();  // the periodic work is not due again for 50 ms
    Service(10, {10, 1, 1});
    Service(11, {1, 'x'});
    Service(11, {1, 'y'});
    EXPECT_EQ(c.point(), "xy") << c.what;
    ConsoleAttach(nullptr, nullptr);
  }
  SetMachineClock(nullptr);
}

// System calls this process has made to read and to write.
std::pair<long, long> SystemCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0, reads = 0, writes = 0;
  while (io >> key >> value) {
    if (key == "syscr:") reads = value;
    if (key == "syscw:") writes = value;
  }
  return {reads, writes};
}

TEST_F(Services, BytesGoToTheSystemABlockAtATime) {
  PutText(10, "f");
  Service(10, {10, 1, 1});
  auto [reads, writes] = SystemCalls();
  for (int i = 0; i < 30000; ++i) Service(11, {1, Value(i)});
  Service(10, {0, 1, 2});
  for (int i = 0; i < 30000; ++i) Service(12, {1, 20, 21});
  auto [readsAfter, writesAfter] = SystemCalls();
  EXPECT_LT(writesAfter - writes, 100);
  EXPECT_LT(readsAfter - reads, 100);
  EXPECT_EQ(ReadCell(20), 29999 & 0xFF);
  EXPECT_EQ(ReadCell(21), 0);
}

// Random reads, writes, positionings, reopenings, creations and write-outs through three
// slots, two of them on one file, against a model of plain strings: every byte, flag and
// error read, and the files' bytes at the end, agree.
TEST_F(Services, SlotsAgreeWithAModelOfTheirFiles) {
  SetMachineClock(FakeNs);
  PutText(10, "a");
  PutText(20, "b");
  const Value name[4] = {0, 10, 10, 20};
  std::map<Value, std::string> model = {{10, ""}, {20, ""}};
  int64_t pos[4] = {};
  Service(10, {10, 1, 1});
  Service(10, {10, 2, 0});
  Service(10, {20, 3, 1});
  std::mt19937 random(13);
  for (int step = 0; step < 30000; ++step) {
    Value s = Value(1 + random() % 3);
    std::string& file = model[name[s]];
    unsigned op = random() % 100;
    if (op < 40) {
      Value byte = Value(random() % 256);
      if (pos[s] > int64_t(file.size())) file.resize(size_t(pos[s]), '\0');
      if (pos[s] == int64_t(file.size()))
        file += char(byte);
      else
        file[size_t(pos[s])] = char(byte);
      ++pos[s];
      Service(11, {s, byte});
    } else if (op < 75) {
      if (pos[s] >= int64_t(file.size())) {
        ASSERT_EQ(ExitOf(12, {s, 30, 31}), 100) << "step " << step;
        continue;
      }
      Service(12, {s, 30, 31});
      ASSERT_EQ(ReadCell(30), uint8_t(file[size_t(pos[s])])) << "step " << step;
      ++pos[s];
      ASSERT_EQ(ReadCell(31), pos[s] < int64_t(file.size()) ? 1 : 0) << "step " << step;
    } else if (op < 90) {
      pos[s] = random() % 13000;  // a little over three blocks
      Service(10, {Value(pos[s]), s, 2});
    } else if (op < 95) {
      if (op % 2) BeforeWaiting();
      fakeNs += 30 * kMs;
      ServiceEvents();
    } else {  // closed and opened again, or created: emptied under the other slot's feet
      Value create = Value(op % 2);
      if (create) file.clear();
      Service(13, {s});
      Service(10, {name[s], s, create});
      pos[s] = 0;
    }
  }
  for (Value s : {1, 2, 3}) Service(13, {s});
  EXPECT_EQ(FileBytes("a"), model[10]);
  EXPECT_EQ(FileBytes("b"), model[20]);
  SetMachineClock(nullptr);
}

TEST_F(Services, AFullDiskIsErrorOneHundredAndOneWhereverTheWriteFails) {
  struct Case {
    const char* what;
    std::function<int()> run;  // the exit code it ends with
  };
  const Case cases[] = {
      {"a write the block cannot take",
       [] {
         for (int i = 0; i < 3 * kFileBlock; ++i)
           if (int code = ExitOf(11, {1, 'x'}); code != -1) return i > 0 ? code : -2;
         return -1;
       }},
      {"closing",
       [] {
         Service(11, {1, 'x'});
         return ExitOf(13, {1});
       }},
      {"reading the slot past its block",
       [] {
         Service(11, {1, 'x'});
         Service(10, {100, 1, 2});
         return ExitOf(12, {1, 20, 21});
       }},
      {"the slot's next statement after a wait",
       [] {
         Service(11, {1, 'x'});
         WaitHundredths(-1);
         return ExitOf(10, {0, 1, 2});
       }},
      {"a read in the block that the failed write-out dropped",
       [] {
         Service(12, {1, 20, 21});
         Service(11, {1, 'x'});
         WaitHundredths(-1);
         return ExitOf(12, {1, 20, 21});
       }},
      {"the slot's next statement, not the other slot's that wrote it out",
       [] {
         Service(10, {10, 2, 0});
         Service(11, {1, 'x'});
         if (ExitOf(12, {2, 20, 21}) != -1) return -2;
         return ExitOf(11, {1, 'y'});
       }},
  };
  PutText(10, "/dev/full");
  for (const Case& c : cases) {
    Service(10, {10, 1, 0});
    EXPECT_EQ(c.run(), 101) << c.what;
    for (Value s : {1, 2}) {
      if (Files[s].Fd >= 0) close(Files[s].Fd);
      Files[s] = FileSlot{};
    }
  }
}

TEST_F(Services, CellTextTakesAtMost99CellsAndStopsAtZero) {
  for (int i = 0; i < 120; ++i) WriteCell(1000 + i, 'a' + i % 26);
  EXPECT_EQ(CellText(1000).size(), 99u);
  WriteCell(1003, 256);  // low byte 0, but the cell is not 0
  EXPECT_EQ(CellText(1000).substr(0, 4), std::string("abc") + '\0');
  WriteCell(1002, 0);
  EXPECT_EQ(CellText(1000), "ab");
  WriteCell(10000, 'e');
  EXPECT_EQ(CellText(10000), "e");  // cell 10001 is outside memory and reads as 0
}

TEST_F(Services, TextNumberAndCharacterPlacedInColour) {
  Service(20, {14, 1, 10, 5, 321});
  EXPECT_EQ(ScreenChar(4, 9), 'A');
  EXPECT_EQ(ScreenAttr(4, 9), 14);
  Service(19, {15, 1, 1, 1, -5});
  EXPECT_EQ(Row(0), "-5");
  EXPECT_EQ(ScreenAttr(0, 1), 15);
  ConsoleWrite('x');  // the colour stays for later output
  EXPECT_EQ(ScreenAttr(0, 2), 15);
  PutText(50, "Hi");
  Service(18, {256 + 12, 0, 256 + 70, 256 + 20, 50});  // low bytes only
  EXPECT_EQ(Row(19).substr(69), "Hi");
  EXPECT_EQ(ScreenAttr(19, 69), 12);
  WriteCell(60, 0);
  Service(18, {3, 1, 5, 7, 60});  // an empty text still places the cursor
  EXPECT_EQ(Screen.col, 4);
  EXPECT_EQ(Screen.row, 6);
  EXPECT_EQ(Screen.colour, 3);
}

TEST_F(Services, ClearAndUnknownNumbers) {
  ConsoleWriteText("keep");
  for (Value n : {0, -1, 21, 999}) Service(n, {1, 1, 1, 1, 1});
  EXPECT_EQ(Row(0), "keep");
  Service(16, {});
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Screen.col, 0);
}

TEST_F(Services, DrawingWithGraphicsClosedLeavesCellsAlone) {
  WriteCell(30, 1234);
  Service(5, {10, 10, 30});
  EXPECT_EQ(ReadCell(30), 1234);
}

// A fake clock in hundredths since midnight that only a sleep moves on, one hundredth a
// sleep, so a wait's end is seen in where the clock stands.
int fakeNow = 0;
int sleeps = 0;
TimeOfDay FakeClock() {
  int t = fakeNow % 8640000;
  return {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100};
}
void FakeSleep(int) {
  ++sleeps;
  ++fakeNow;
}
int At(int h, int m, int s, int c) { return ((h * 60 + m) * 60 + s) * 100 + c; }

class Wait : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    SetClockSource(FakeClock, FakeSleep);
    sleeps = 0;
  }
  void TearDown() override {
    SetClockSource(nullptr);
    BreakPending = 0;
    Services::TearDown();
  }
};

TEST_F(Wait, EndsOnceMoreThanNHundredthsHavePassed) {
  struct Case {
    int start, n, end, sleeps;
  };
  for (const Case& c : {
           Case{At(10, 59, 59, 90), 20, At(11, 0, 0, 11), 21},  // over the hour
           Case{At(12, 0, 0, 0), 100, At(12, 0, 1, 1), 101}, Case{At(12, 0, 0, 0), 0, At(12, 0, 0, 1), 1},
           Case{At(12, 0, 0, 0), -1, At(12, 0, 0, 0), 0},       // after the second reading
           Case{At(23, 59, 59, 99), 1000, At(24, 0, 0, 0), 1},  // midnight ends it at once
       }) {
    fakeNow = c.start;
    sleeps = 0;
    WaitHundredths(int16_t(c.n));
    EXPECT_EQ(fakeNow, c.end) << "n = " << c.n;
    EXPECT_EQ(sleeps, c.sleeps) << "n = " << c.n;
  }
}

TEST_F(Wait, CtrlCEndsAWait) {
  fakeNow = At(8, 0, 0, 0);
  BreakPending = SIGINT;
  EXPECT_EQ(ExitOf(15, {30000}), 255);
}

}  // namespace
