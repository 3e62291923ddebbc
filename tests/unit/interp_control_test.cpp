/*
 * Tests the interpreter's jumps (#), calls (*), saves (?) and returns (**) by running small
 * programs and looking at the stacks they leave. Build loads the lines, then Step runs one
 * statement or RunSteps goes on to the end. The checks read the control stack Ret, whose entry at
 * Level is the current position with callers and saved cells below it, the parameter stack index
 * Pp, and memory cells. Stack contents must be checked between steps, because a return removes its
 * frame.
 */
#include <deque>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "machine/cp866.h"

namespace {

class ControlTransfer : public InterpFixture {
 protected:
  // Entry 1 is the bottom of the control stack, so the copy starts there; n counts entries, not
  // the last index.
  static std::vector<CodePos> RetUpTo(int n) { return std::vector<CodePos>(Ret + 1, Ret + 1 + n); }
  // Where the label line {name} ends: the run goes on after it.
  static CodePos LabelEnd(const std::string& name) {
    std::string text = "{" + name + "}";
    // Code is searched from 1, which leaves 0 free to mean that the label is absent. The braces
    // keep a use such as <P> from matching.
    for (CodePos p = 1; p <= CodeLen; ++p)
      if (std::string(reinterpret_cast<const char*>(Code + p), text.size()) == text) return p + CodePos(text.size());
    return 0;
  }
};

TEST_F(ControlTransfer, SaveFramesOfTheWorkedExampleStepByStep) {
  Build({"$(10)(1,2,3)", "*<P>", "#<End>", "{P}", "?[10,11]", "$(10)(7,8)", "?[12,10]", "**", "{End}"});
  const CodePos r = Find(Line(2), '<'), t = LabelEnd("P");
  const CodePos s1 = Find(Line(5), ']'), s2 = Find(Line(7), ']');
  Step();
  Step();  // the call
  EXPECT_EQ(Level, 2);
  EXPECT_EQ(RetUpTo(2), (std::vector<CodePos>{r, t}));
  Step();  // ?[10,11]
  EXPECT_EQ(Level, 7);
  // A save overwrites the position on top with address and value pairs, taken from the list's end,
  // then minus the pair count, then the new position: 1 + 2*2 + 1 + 1 = 7 entries.
  EXPECT_EQ(RetUpTo(7), (std::vector<CodePos>{r, 11, 2, 10, 1, -2, s1}));
  Step();  // $(10)(7,8)
  EXPECT_EQ(Level, 7);
  EXPECT_EQ(RetUpTo(6), (std::vector<CodePos>{r, 11, 2, 10, 1, -2}));
  EXPECT_EQ(Ret[7], Find(Line(6), ')', 2));
  Step();  // ?[12,10]
  EXPECT_EQ(Level, 11);
  // The second save extends the same frame: its pairs replace the old marker and position, and -4
  // counts all four pairs. Cell 10 appears twice, as 1 and as 7; unwinding from the top writes 7
  // first and 1 last.
  EXPECT_EQ(RetUpTo(11), (std::vector<CodePos>{r, 11, 2, 10, 1, 10, 7, 12, 3, -4, s2}));
  Step();  // the return
  EXPECT_EQ(Level, 1);
  EXPECT_EQ(Ret[1], r);
  EXPECT_EQ(ReadCell(10), 1);  // saved twice: the first save's value wins
  EXPECT_EQ(ReadCell(11), 2);
  EXPECT_EQ(ReadCell(12), 3);
  Step();  // the line after the call
  EXPECT_EQ(Ret[1], LabelEnd("End"));
  EXPECT_FALSE(Step());
}

TEST_F(ControlTransfer, ReturnWritesPairsBackLastSavedFirstThroughThePorts) {
  // Saving the ports reads them (the list from its end: a key, then a number); the
  // return writes them back in the opposite order (the number, then the character).
  Build({"*<P>", "#<End>", "{P}", "?[2,1]", "**", "{End}"});
  ConsoleAttach(std::make_unique<ByteCapture>(out),
                std::make_unique<console_fixture::ScriptInput>(std::deque<std::string>{"42"}));
  ConsolePushKey(Key{'x', 0});
  RunSteps();
  EXPECT_EQ(Level, 1);
  // Without this guard a shorter output would wrap size() - 5 and make substr throw.
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out.substr(out.size() - 5), "42\r\nx");
}

// A zero condition jumps, and so does an empty or absent one. Of two round brackets the last
// decides; square brackets do not count. (0,1-) gives -1, so it does not jump.
TEST_F(ControlTransfer, JumpsAndTheirConditions) {
  const struct {
    const char* line;
    bool jumps;
  } cases[] = {
      {"#(0)<L>", true},     {"#()<L>", true},     {"#(1)<L>", false},    {"#(0,1-)<L>", false},
      {"#<L>", true},        {"#(1)(0)<L>", true}, {"#(0)(1)<L>", false}, {"#[1]<L>", true},
      {"#(5)[x]<L>", false}, {"#(0,0)<L>", true},  {"#<Nowhere>", false},
  };
  for (const auto& c : cases) {
    Build({c.line, "$(20)(1)", "{L}"});
    WriteCell(20, 0);
    RunSteps();
    EXPECT_EQ(ReadCell(20), c.jumps ? 0 : 1) << c.line;
    EXPECT_EQ(Level, 1) << c.line;
    Build({c.line});
    Step();
    if (!c.jumps) {
      // A jump not taken leaves the position on the label's '<', not at the line end.
      EXPECT_EQ(Ret[1], Find(Line(1), '<')) << c.line;
    }
  }
}

TEST_F(ControlTransfer, CallsPushTheirArgumentsOnlyWhenTheConditionHolds) {
  const struct {
    const char* line;
    int pp, level;
  } cases[] = {
      {"*(5)[1,2]<P>", 1, 1}, {"*(0)[1,2]<P>", 3, 2},  {"*[4]<P>", 2, 2}, {"*<P>", 1, 2},
      {"*(1)<P>", 1, 1},      {"*[4]<Nowhere>", 2, 1},  // arguments pushed, but no call without a label
  };
  for (const auto& c : cases) {
    Build({c.line, "{P}"});
    Step();
    // Pp is 1 when the parameter stack is empty, so two arguments make it 3.
    EXPECT_EQ(Pp, c.pp) << c.line;
    EXPECT_EQ(Level, c.level) << c.line;
    if (c.level == 2) {
      EXPECT_EQ(Ret[1], Find(Line(1), '<')) << c.line;
      EXPECT_EQ(Ret[2], LabelEnd("P")) << c.line;
    }
  }
  // G takes the last argument first: 2, then 1.
  Build({"*(0)[1,2]<P>", "{P}", "$(20)(G)", "$(21)(G)"});
  RunSteps();
  EXPECT_EQ(ReadCell(20), 2);
  EXPECT_EQ(ReadCell(21), 1);
}

TEST_F(ControlTransfer, NestedCallsAndReturns) {
  Build({"*<A>", "$(20)(7)", "#<End>", "{A}", "*<B>", "**", "{B}", "*<C>", "**", "{C}", "$(21)(8)", "**", "{End}"});
  WriteCell(20, 0);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Level, 4);
  RunSteps();
  EXPECT_EQ(Level, 1);
  EXPECT_EQ(ReadCell(20), 7);
  EXPECT_EQ(ReadCell(21), 8);
}

TEST_F(ControlTransfer, EmptySaveListMakesAFrameOfNoPairs) {
  Build({"*<P>", "$(20)(5)", "#<End>", "{P}", "?['']", "?[30]", "$(30)(9)", "**", "{End}"});
  WriteCell(30, 4);
  Step();
  Step();
  EXPECT_EQ(Level, 3);  // return entry, marker 0, position
  EXPECT_EQ(Ret[2], 0);
  Step();
  EXPECT_EQ(Level, 5);  // the frame grows by one pair
  // The first pair takes the place of the 0 marker, so the empty save leaves no trace in the
  // frame.
  EXPECT_EQ(RetUpTo(4), (std::vector<CodePos>{Find(Line(1), '<'), 30, 4, -1}));
  RunSteps();
  EXPECT_EQ(Level, 1);
  EXPECT_EQ(ReadCell(30), 4);
  EXPECT_EQ(ReadCell(20), 5);
}

TEST_F(ControlTransfer, MainProgramSavesAndReturnEndTheProgram) {
  // With no call below it, the main program's frame starts at entry 1. The return still restores
  // cell 30 from 9 to 4, then finds no caller and ends the run with code 0.
  Build({"?[30]", "$(30)(9)", "**", "$(31)(1)"});
  WriteCell(30, 4);
  WriteCell(31, 0);
  Step();
  EXPECT_EQ(Level, 4);  // the first pair overwrites Ret[1]
  EXPECT_EQ(RetUpTo(3), (std::vector<CodePos>{30, 4, -1}));
  Step();
  EXPECT_EQ(ExitCodeOf([&] { Step(); }), 0);
  EXPECT_EQ(ReadCell(30), 4);  // written back before the end
  EXPECT_EQ(ReadCell(31), 0);
  EXPECT_NE(out.find(Utf8ToCp866("Все!!!")), std::string::npos);
  Build({"**", "$(31)(1)"});
  EXPECT_EQ(ExitCodeOf([&] { Step(); }), 0);
  EXPECT_EQ(ReadCell(31), 0);
}

TEST_F(ControlTransfer, ControlStackLimits) {
  // Each call of this procedure takes one entry more: the hundredth fails.
  Build({"{P}", "*<P>"});
  EXPECT_EQ(ExitCodeOf([&] { RunSteps(); }), 202);
  EXPECT_EQ(Level, kRetSize);
  // Twenty pairs a save: 42 entries, then 40 more, then past the top.
  std::string save = "?[3";
  for (int a = 4; a <= 22; ++a) save += "," + std::to_string(a);
  save += "]";
  Build({save, save, save});
  Step();
  // Cells 3 to 22 make 20 pairs, so 40 entries plus marker and position. The second save reuses
  // those last two slots and adds only 40; a third would need 122.
  EXPECT_EQ(Level, 42);
  Step();
  EXPECT_EQ(Level, 82);
  EXPECT_EQ(ExitCodeOf([&] { Step(); }), 202);
  // A quoted empty list yields no value to test and is an error, unlike #(), which counts as zero.
  Build({"#('')<L>", "{L}"});
  EXPECT_EQ(ExitCodeOf([&] { Step(); }), 201);
}

TEST_F(ControlTransfer, ArgumentListsBeyondTheParameterStackAreAnError) {
  Build({"*[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]<P>", "{P}"});
  EXPECT_EQ(ExitCodeOf([&] { Step(); }), 202);
}

TEST_F(ControlTransfer, FactorialThroughTheParameterStack) {
  // Each level saves cell 100 before taking its argument into it, so after the inner return 100$
  // is again this level's number. The result comes back on the parameter stack: 1, then 2*1, up to
  // 7*720 = 5040.
  Build({"P(7)", "*<Fact>", "$(20)(G)", "#<End>", "{Fact}", "?[100]", "$(100)(G)", "#(100$,1-)<One>", "P(100$,1-)",
         "*<Fact>", "P(G,100$*)", "**", "{One}", "P(1)", "**", "{End}"});
  RunSteps();
  EXPECT_EQ(ReadCell(20), 5040);
  EXPECT_EQ(Level, 1);
  EXPECT_EQ(Pp, 1);
}

}  // namespace
