// The debugger's `print` against the machine it looks at: values as a run would compute
// them, every fault an answer, and the machine left as it was either way; the call chain
// read from the control stack; and Ctrl+Break in a wait.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "exit_trap.h"
#include "interp/debugger.h"
#include "interp_fixture.h"
#include "machine/real_memory.h"

namespace {

class DebuggerTest : public InterpFixture {
 protected:
  // Stacks as a procedure could leave them: Stack 7 9 (Sp 2), parameters 4 5 (Pp 3),
  // cell 10 = 300, cell 11 = 65 ('A').
  void SetUp() override {
    InterpFixture::SetUp();
    Build({"$(2)(1)"});
    Sp = 2;
    Stack[1] = 7;
    Stack[2] = 9;
    Pp = 3;
    PStack[2] = 4;
    PStack[3] = 5;
    WriteCell(10, 300);
    WriteCell(11, 65);
  }

  struct Snapshot {
    std::vector<uint8_t> bytes;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot Take() {
    Snapshot s;
    auto add = [&s](const void* p, size_t n) {
      auto b = static_cast<const uint8_t*>(p);
      s.bytes.insert(s.bytes.end(), b, b + n);
    };
    add(Stack, sizeof Stack);
    add(PStack, sizeof PStack);
    add(Ret, sizeof Ret);
    add(Code, sizeof Code);  // print's text goes past the program while it runs
    int pointers[5] = {Sp, Pp, Level, CodeLen, CurrentStatement};
    add(pointers, sizeof pointers);
    add(Mem, 2 * (kMemCells + 1));
    uint64_t random = RandomState();
    add(&random, sizeof random);
    return s;
  }
};

TEST_F(DebuggerTest, PrintComputesAsARunWouldAndChangesNothing) {
  struct Case {
    const char* expression;
    std::vector<Value> values;
  };
  const Case cases[] = {
      {"(5,3-)", {2}},
      {"5,3-", {2}},  // the brackets may be left out
      {"(10$,11$+)", {365}},
      {"0G", {5}},  // the parameter stack's top, not taken for good
      {"0G,G,G", {5, 4, 0}},
      {"1P,G,G", {1, 1, 5}},  // a push then two takes: the copy, then the old top
      {"'AB'", {65, 66}},
      {"~HFF,~B101", {255, 5}},
      {"(2,3&)", {9}},
      {"(0,7-,2/)", {-3}},
      {"(17@)", {4}},
      {"1,2,43\"", {3}},  // the indirect operator
      {"S", {Value(kDataSegment)}},
      {"''", {}},
      {"(12 34)", {34}},
      {"'Ж'", {0x86}},  // typed as UTF-8, evaluated as code page 866
  };
  for (const auto& c : cases) {
    Snapshot before = Take();
    std::vector<Value> values;
    std::string why;
    ASSERT_TRUE(DebugEvaluate(c.expression, values, why)) << c.expression << ": " << why;
    EXPECT_EQ(values, c.values) << c.expression;
    EXPECT_TRUE(Take() == before) << c.expression << " changed the machine";
  }
}

TEST_F(DebuggerTest, PrintAnswersWhatARunWouldFailOnAndChangesNothing) {
  struct Case {
    const char* expression;
    const char* why;
  };
  const Case cases[] = {
      {"7,0/", "run-time error 200: division by zero or overflow (division by zero)"},
      {"7,0%", "division by zero"},
      {"0,32768-,0,1-/", "-32768 divided by -1"},
      {"0,1-@", "square root of a negative value"},
      {",,,,,,,,,,,,,,,,,,,,", "a new cell beyond"},
      {"'0123456789012345678901'", "a new cell beyond"},
      {"+", "needs a cell below the bottom"},
      {"''5", "needs a cell below the bottom"},
      {"G,G,G,G", "below its first entry"},
      {"P,P,P,P,P,P,P,P,P,P,P,P,P", "a push beyond"},
      {"1$", "run-time error 5: access denied (a port is not read here: cell 1 reads a key from the keyboard)"},
      {"2$", "reads a number"},
  };
  for (const auto& c : cases) {
    Snapshot before = Take();
    std::vector<Value> values;
    std::string why;
    EXPECT_FALSE(DebugEvaluate(c.expression, values, why)) << c.expression;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.expression << ": " << why;
    EXPECT_TRUE(Take() == before) << c.expression << " changed the machine";
  }
  EXPECT_TRUE(out.empty());  // no key was read, nothing written
}

TEST_F(DebuggerTest, PrintOfARandomDrawLeavesTheGeneratorAsItWas) {
  SeedRandom(1234);
  uint64_t state = RandomState();
  std::vector<Value> values;
  std::string why;
  ASSERT_TRUE(DebugEvaluate("1000?", values, why));
  EXPECT_EQ(RandomState(), state);
  EXPECT_EQ(values, std::vector<Value>{RandomValue(1000)});  // the draw the program gets next
}

// The text goes past the program and the slack its scans may read: an image filled to its
// last few bytes leaves room for a short expression only.
TEST_F(DebuggerTest, PrintTakesTheRoomPastTheProgram) {
  CodeLen = kCodeSize - kCodeSlack - 4;
  Snapshot before = Take();
  std::vector<Value> values;
  std::string why;
  EXPECT_TRUE(DebugEvaluate("12", values, why)) << why;  // its second end mark on the image's last byte
  EXPECT_EQ(values, std::vector<Value>{12});
  EXPECT_FALSE(DebugEvaluate("123", values, why));
  EXPECT_EQ(why, "no room past the program for an expression of 3 bytes");
  EXPECT_TRUE(Take() == before);
}

// print's answers against the evaluator a run uses, on expressions made up from the
// language's pieces: the same values, and a failure exactly where the run fails, in its words.
TEST_F(DebuggerTest, PrintAgreesWithTheRunsEvaluator) {
  const char* const pieces[] = {"0", "1", "2", "7", "255", "32767", "65535", "10$",  "11$",  ",", "^", "+", "-",
                                "*", "/", "%", "&", ".",   "\\",    "#",     ":",    "|",    "!", "@", "?", "S",
                                "P", "p", "G", "g", "\"",  "''",    "'AB'",  "~HFF", "~B11", "~", " ", "(", "9"};
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = 1 + int(next() % 12); n > 0; --n) text += pieces[next() % std::size(pieces)];
    SetUp();                  // the same machine for both
    Build({"$(2)(" + text});  // no bracket: as print's, the expression ends where its text does
    SeedRandom(7);
    std::vector<Value> values;
    std::string why;
    bool printed = DebugEvaluate(text, values, why);
    if (!printed && why.find("from the keyboard") != std::string::npos) continue;  // a run would wait on a key
    Failure failure;
    bool ran = ProtectedCall([&] { EvalExpression(Line(1) + 4); }, failure);
    ASSERT_EQ(printed, ran) << text << ": " << why;
    if (ran) {
      ASSERT_EQ(values, List()) << text;
    } else {
      ASSERT_EQ(why, failure.what) << text;
    }
    TearDown();
  }
}

// The control stack of a call from the main program into P, which saved cells 10 and 11,
// and a call from P into Q without a frame: three frames, P's with its saved cells.
TEST_F(DebuggerTest, FramesFollowReturnEntriesPastSaveFrames) {
  Build({"*<P>", "{P}", "?[10,11]", "*<Q>", "**", "{Q}", "$(12)(1)", "**"});
  RunSteps(3);  // the call, the save, the call of Q: now before $(12)(1)
  auto frames = DebugFrames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(LineStartOf(frames[1].at), Line(4));  // P's call of Q
  EXPECT_EQ(LineStartOf(frames[2].at), Line(1));  // the main program's call of P
  EXPECT_TRUE(frames[0].saved.empty());
  std::vector<std::pair<Value, Value>> saved{{11, 65}, {10, 300}};  // last listed saved first
  EXPECT_EQ(frames[1].saved, saved);
  EXPECT_TRUE(frames[2].saved.empty());
}

// Gives its commands in order, then no more; keeps the answers.
class Scripted final : public DebugFront {
 public:
  Scripted(std::vector<std::string> commands, std::vector<std::string>& said)
      : commands_(std::move(commands)), said_(said) {}
  bool NextCommand(std::string& command) override {
    if (next_ == commands_.size()) return false;
    command = commands_[next_++];
    return true;
  }
  void Answer(const std::string& line) override { said_.push_back(line); }

 private:
  std::vector<std::string> commands_;
  size_t next_ = 0;
  std::vector<std::string>& said_;
};

// A Ctrl+Break that a wait finds stops at the waiting statement and hands the wait back;
// one that came while another was still pending (the kernel keeps one SIGINT, the handler
// counts the second) ends the run as without a debugger.
TEST_F(DebuggerTest, CtrlBreakInAWaitStopsThereAndASecondEndsTheRun) {
  std::vector<std::string> said;
  StartDebugger(std::make_unique<Scripted>(std::vector<std::string>{"cells 10", "continue"}, said));
  CurrentStatement = Line(1);
  BreakPending = SIGINT;
  TakePendingSignal();
  EXPECT_EQ(BreakPending, 0);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0], "interrupted by Ctrl+Break");
  EXPECT_EQ(said[1].rfind("stopped at ", 0), 0u) << said[1];
  EXPECT_NE(said[1].find("$(2)(1)"), std::string::npos) << said[1];
  EXPECT_EQ(said[2], "cell 10 = 300");
  BreakPending = SIGINT;
  BreakRepeated = 1;
  EXPECT_EQ(ExitCodeOf([] { TakePendingSignal(); }), kExitCtrlBreak);
  EXPECT_EQ(said.size(), 3u);  // no second stop
}

}  // namespace
