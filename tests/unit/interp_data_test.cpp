#include <string>
#include <vector>

#include "interp_fixture.h"
#include "machine/real_memory.h"

namespace {

class DataStatements : public InterpFixture {
 protected:
  // Runs the lines from the first one to the end mark.
  void Run(const std::vector<std::string>& lines) {
    Build(lines);
    RunSteps();
  }
  static std::vector<Value> Cells(int from, int count) {
    std::vector<Value> v;
    for (int a = from; a < from + count; ++a) v.push_back(ReadCell(a));
    return v;
  }
  static void FillCells(int from, int count, Value v) {
    for (int a = from; a < from + count; ++a) WriteCell(a, v);
  }
};

TEST_F(DataStatements, StoreWritesTheValueListFromTheTopAddressCell) {
  const struct {
    const char* line;
    std::vector<Value> cells20to23;
  } cases[] = {
      {"$(20)(7)", {7, -1, -1, -1}},      {"$(20)(7,8,9)", {7, 8, 9, -1}},  {"$(20)()", {0, -1, -1, -1}},
      {"$(20)('')", {-1, -1, -1, -1}},    {"$(0,20)(3)", {3, -1, -1, -1}},  {"$(10,10+)(4,5)", {4, 5, -1, -1}},
      {"$(20) (6)", {6, -1, -1, -1}},  // the skip of two lands on the second bracket
      {"$(19)(1,2,3,4,5)", {2, 3, 4, 5}}, {"$(20)('ab)", {-1, -1, -1, -1}},  // the value list stops at the line end: no
                                                                             // store
  };
  for (const auto& c : cases) {
    Build({c.line});
    FillCells(20, 4, -1);
    RunSteps();
    EXPECT_EQ(Cells(20, 4), c.cells20to23) << c.line;
  }
}

TEST_F(DataStatements, StoreThroughThePortsAndOutsideMemory) {
  Run({"$(1)('HI')", "$(0)(7)", "$(32767)(1,2)", "$(2)(0,32768-)"});
  EXPECT_EQ(out, "H73\r\n-32768\r\n");
  Build({"$(10000)(5,6)"});
  RunSteps();
  EXPECT_EQ(ReadCell(10000), 5);
}

TEST_F(DataStatements, StoreAddressStoppingAtTheLineEndStoresNothing) {
  Build({"$(')(20)(5)", "$(21)(6)"});
  FillCells(20, 2, -1);
  Step();
  EXPECT_EQ(Code[Ret[Level]], kLineFeed);
  EXPECT_EQ(Cells(20, 2), (std::vector<Value>{-1, -1}));
  RunSteps();  // the next line still runs
  EXPECT_EQ(ReadCell(21), 6);
}

TEST_F(DataStatements, StoreWithAnEmptyAddressListIsAnError) {
  Build({"$('')(1)"});
  EXPECT_EQ(ExitCodeOf([&] { RunSteps(); }), 201);
}

TEST_F(DataStatements, StoreLeavesThePositionOnItsLastBracket) {
  Build({"$(20)(1)x", "$(21)(2)"});
  Step();
  EXPECT_EQ(Ret[Level], Find(Line(1), ')', 2));
}

TEST_F(DataStatements, PushPutsTheListOnTheParameterStack) {
  Build({"P(1,2,3)", "p(4)", "P('')", "$(20)(G,G,G,G)"});
  Step();
  EXPECT_EQ(Pp, 4);
  EXPECT_EQ(std::vector<Value>(PStack + 2, PStack + 5), (std::vector<Value>{1, 2, 3}));
  EXPECT_EQ(Ret[Level], Find(Line(1), ')'));
  RunSteps();
  EXPECT_EQ(Pp, 1);
  EXPECT_EQ(Cells(20, 4), (std::vector<Value>{4, 3, 2, 1}));
}

TEST_F(DataStatements, PushBeyondFourteenValuesIsAnError) {
  Build({"P(1,2,3,4,5,6,7,8,9,10,11,12,13,14)", "P(15)"});
  Step();
  EXPECT_EQ(Pp, kPStackSize);
  EXPECT_EQ(ExitCodeOf([&] { Step(); }), 202);
}

TEST_F(DataStatements, TakeBelowTheParameterStacksFloorIsAnError) {
  // Each shape the decoder fuses a take into; the store does not happen.
  for (const char* line : {"$(20)(G)", "$(20$)(5,G+)", "$(20)(5,G+)", "P(G)"}) {
    Build({line});
    WriteCell(20, 9);
    Pp = 0;
    EXPECT_EQ(ExitCodeOf([&] { RunSteps(); }), 201) << line;
    EXPECT_EQ(ReadCell(20), 9) << line;
  }
}

TEST_F(DataStatements, MoveCopiesForwardByteByByte) {
  const struct {
    const char* line;
    std::vector<Value> cells3to4, cells10to13;
  } cases[] = {
      {"M(S,6,S,20,4)", {10, 11}, {10, 11, 12, 13}},
      {"M(S,22,S,20,6)", {-1, -1}, {10, 10, 10, 10}},  // overlapping upwards repeats
      {"M(S,20,S,22,6)", {-1, -1}, {11, 12, 13, 13}},  // downwards shifts intact
      {"M(S,6,S,20,0)", {-1, -1}, {10, 11, 12, 13}},
      // bytes 21 and 22: the high byte of cell 10 and the low byte of cell 11
      {"m(S,6,S,21,2)", {0x0B00, -1}, {10, 11, 12, 13}},
  };
  for (const auto& c : cases) {
    Build({c.line});
    FillCells(3, 2, -1);
    for (int a = 10; a <= 13; ++a) WriteCell(a, Value(a));
    ConsoleSetColour(4);
    RunSteps();
    EXPECT_EQ(Cells(10, 4), c.cells10to13) << c.line;
    EXPECT_EQ(Cells(3, 2), c.cells3to4) << c.line;
    EXPECT_EQ(Screen.colour, 11) << c.line;
  }
}

TEST_F(DataStatements, MoveReachesTheWholeAddressSpaceAndWrapsOffsets) {
  // Video memory is the console's screen: a character and its colour.
  Build({"$(10)('A',30,256*+)", "M(~HB800,0,S,20,2)"});
  ConsoleClear();
  RunSteps();
  EXPECT_EQ(ScreenChar(0, 0), 'A');
  EXPECT_EQ(ScreenAttr(0, 0), 30);
  // Offsets wrap within their segment: S:FFFF, then S:0000.
  Build({"$(10)(258)", "M(S,65535,S,20,2)", "M(0,65535,S,20,1)"});
  Mem[0] = 0;
  RunSteps();
  EXPECT_EQ(RealMemory[Linear(kDataSegment, 0xFFFF)], 2);
  EXPECT_EQ(Mem[0], 1);
  EXPECT_EQ(RealMemory[0xFFFF], 2);
  // Places wrap at 1 MiB: FFFF:000F is the last byte, FFFF:0010 the first.
  Build({"$(10)(772)", "M(~HFFFF,15,S,20,2)"});
  RealMemory[0] = RealMemory[0xFFFFF] = 0;
  RunSteps();
  EXPECT_EQ(RealMemory[0xFFFFF], 4);
  EXPECT_EQ(RealMemory[0], 3);
}

TEST_F(DataStatements, MoveSeesTheScreenAfterItScrolled) {
  // Both ways, and after the screen scrolled on from what video memory held the last time.
  Build({"M(S,20,~HB800,160,2)", "$(11)('B',14,256*+)", "M(~HB800,0,S,22,2)"});
  for (int line = 0; line < 100; ++line) {
    ConsoleSetColour(line % 15 + 1);
    ConsoleWriteText(std::string(1, char('A' + line % 26)));
    ConsoleLineEnd();
  }
  RunSteps();
  // Lines 76 to 99 above the cursor's empty row: row 1 holds line 77, 'Z' in colour 3.
  EXPECT_EQ(ReadCell(10), 'Z' | 3 << 8);
  EXPECT_EQ(ScreenChar(0, 0), 'B');
  EXPECT_EQ(ScreenAttr(0, 0), 14);
  ConsoleLineEnd();
  EXPECT_EQ(ScreenChar(0, 0), 'Z');  // the moved cell scrolled away with its row
}

TEST_F(DataStatements, MoveTakesMissingOperandsFromOldCells) {
  Build({"$(20)(S,6,S,20,2)", "$(20)(0)", "M(S,6)"});
  WriteCell(3, -1);
  WriteCell(10, 1234);
  RunSteps();
  // M(S,6) leaves Stack[3..5] = S, 20, 2 from the store before it.
  EXPECT_EQ(ReadCell(3), 1234);
}

}  // namespace
