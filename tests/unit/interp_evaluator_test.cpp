/*
 * Checks the expression evaluator: its literals, quoted runs, operators, results and fault codes.
 * A test builds a small code image, runs EvalExpression from a line's opening bracket, then reads
 * the results from the shared Stack, where cells 1 to Sp form the list, and often checks the
 * position returned. Build must come before evaluation, because it lays out the lines and sets Sp
 * and Pp back to 1. One test runs the same text through the byte-by-byte ReferenceEval and
 * compares the whole stack.
 */
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "machine/real_memory.h"

namespace {

class Evaluator : public InterpFixture {
 protected:
  // Evaluates the expression that is the whole of line 1, from its opening bracket.
  std::vector<Value> Eval(const std::string& text) {
    Build({text});
    end = EvalExpression(Line(1));
    return List();
  }
  // Set by each Eval call to the position where evaluation stopped; it is meaningful only for the
  // image built by that call.
  CodePos end = 0;
};

struct Case {
  const char* text;
  // Expected cells from Stack[1] up to the top; empty when the expression leaves Sp at zero.
  std::vector<Value> list;
};

TEST_F(Evaluator, EveryLiteralAndOperator) {
  // Results wrap to 16 bits: 255*257 is 65535, read back as -1. Division truncates toward zero, so
  // -7/2 gives -3. For '&' the top cell is the base and the one below the exponent: (2,3&) is 3
  // squared, 9. A literal or quoted run overwrites the current cell, so (12 34) leaves only 34,
  // and an empty run drops that cell. The '"' operator pops a value and applies its low byte as an
  // operator: 43 is '+', while 65 names none and is just dropped.
  const Case cases[] = {
      {"(12 34)", {34}},
      {"(12,34)", {12, 34}},
      {"( 1 , 2 + )", {3}},
      {"(5,3-)", {2}},
      {"(3,5-)", {-2}},
      {"(0,7-,2/)", {-3}},
      {"(0,7-,2%)", {-1}},
      {"(7,0,2-%)", {1}},
      {"(2,3&)", {9}},
      {"(3,2&)", {8}},
      {"(0,2&)", {1}},
      {"(0,1-,2&)", {1}},
      {"(256,256*)", {0}},
      {"(255,257*)", {-1}},
      {"(65535)", {-1}},
      {"(65536)", {0}},
      {"(~HFF)", {255}},
      {"(~hFF)", {255}},
      {"(~HFFFF)", {-1}},
      {"(~B101)", {5}},
      {"(~101)", {1}},
      {"(~B12)", {4}},
      {"(~Hff)", {0}},
      {"(~X1,1+)", {2}},
      {"('AB')", {65, 66}},
      {"(5'A')", {65}},
      {"(5,'')", {5}},
      {"('')", {}},
      {"('',7)", {7}},
      {"(')]')", {41, 93}},
      {"('\xA0')", {160}},
      {"(0!)", {0}},
      {"(9!)", {1}},
      {"(0,5-!)", {-1}},
      {"(0,32767-,1-!)", {-1}},
      {"(5|)", {0}},
      {"(0|)", {1}},
      {"(5:)", {-6}},
      {"(6,3.)", {2}},
      {"(6,3\\)", {7}},
      {"(6,3#)", {5}},
      {"(17@)", {4}},
      {"(20@)", {4}},
      {"(21@)", {5}},
      {"(0@)", {0}},
      {"(32767@)", {181}},
      {"(0?)", {0}},
      {"(1?)", {0}},
      {"(S)", {Value(kDataSegment)}},
      {"(s)", {0}},
      {"(1,2,43\")", {3}},
      {"(1,2,43,34\")", {3}},  // the indirect operator applies itself
      {"(1,2,43,34\"\")", {}},
      {"(5,65\")", {5}},
      {"(5,44\")", {5, 0}},
      {"(5,300\")", {5, 0}},  // low byte 44
      {"(5^6)", {5, 6}},
      {"(AZ{} 7[)", {7}},
      {"(5~)", {0}},
      {"(30000,10000-|)", {0}},
      {"(30000,30000-|)", {1}},
      {"(30000,0,10000--!)", {-1}},  // 40000 wraps below zero
      {"(100,7+,3*,2/,4%)", {0}},
      {"(0,30000-,10000-!)", {1}},  // -40000 wraps to 25536
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.list) << c.text;
}

TEST_F(Evaluator, EndsOnTheClosingBracketOutsideQuotedRuns) {
  Eval("(1)(2)");
  EXPECT_EQ(end, Find(Line(1), ')'));
  // The quoted ')' becomes the value 41, and either kind of bracket may close the expression.
  Eval("(')',4]");
  EXPECT_EQ(end, Find(Line(1), ']'));
  EXPECT_EQ(List(), (std::vector<Value>{41, 4}));
  Eval("(5~)x");  // the '~' takes no bracket as its base letter
  EXPECT_EQ(end, Find(Line(1), ')'));
  // The opening bracket is ignored: starting inside it gives the same.
  Build({"(3,4+)"});
  EXPECT_EQ(EvalExpression(Line(1) + 1), Find(Line(1), ')'));
  EXPECT_EQ(List(), std::vector<Value>{7});
}

TEST_F(Evaluator, QuotedRunWithoutApostropheEndsAtItsLineEnd) {
  Build({"('ab)", "$(3)(4)"});
  CodePos stop = EvalExpression(Line(1));
  // With no second apostrophe the run takes the ')' as its third character and stops at the line
  // feed, so a caller needs ClosedAt to tell this from a proper end.
  EXPECT_EQ(Code[stop], kLineFeed);
  EXPECT_EQ(stop, Line(2) - 1);
  EXPECT_FALSE(ClosedAt(stop));
  EXPECT_EQ(List(), (std::vector<Value>{'a', 'b', ')'}));
}

TEST_F(Evaluator, ExpressionWithoutBracketRunsOnButStopsAtTheImageEnd) {
  Build({"(1,", "2+)"});
  // The line feed between the two lines changes nothing: the comma opens a cell, 2 fills it and
  // '+' gives 3.
  EXPECT_EQ(EvalExpression(Line(1)), Find(Line(2), ')'));
  EXPECT_EQ(List(), std::vector<Value>{3});
  Build({"(1,2"});
  CodePos stop = EvalExpression(Line(1));
  // The image closes with a line feed and two end marks, so this is the first end mark.
  EXPECT_EQ(stop, CodeLen - 1);
  EXPECT_FALSE(ClosedAt(stop));
  EXPECT_EQ(List(), (std::vector<Value>{1, 2}));
  Build({"(~"});  // the base letter would be the last line feed
  EXPECT_FALSE(ClosedAt(EvalExpression(Line(1))));
}

TEST_F(Evaluator, DecodedFormsLeaveTheStackExactlyAsTheBytesDo) {
  const char* texts[] = {
      "(1,2,3,4,5,6)",    "(100$,7+)",  "(100$,101$+)",       "(100$,101$-)", "(100$,101$*)",      "(,100$)",
      "(100$,3/,101$%)",  "(100$,9-|)", "(100$,9-!)",         "(100$,12-!)",  "(9,100$,9-|+)",     "('abc',2*)",
      "(1,2,3,4,5,6,'')", "(,,,,7,8+)", "(5,0+,0-,1*,1/,7%)", "(101$$)",      "(3,4,5,43\",44\")", "(0,30000-,10000-!)",
  };
  for (const char* text : texts) {
    Build({text});
    WriteCell(100, 12);
    WriteCell(101, 9);
    // Distinct marks in every cell make a stray or missing write above the top show up in the
    // comparison.
    for (int i = 1; i <= kStackSize; ++i) Stack[i] = Value(-i);
    ReferenceEval(Line(1));
    std::vector<Value> want(Stack, Stack + kStackSize + 1);
    int wantSp = Sp;
    // The marks are laid again because the reference run has overwritten some of them.
    for (int i = 1; i <= kStackSize; ++i) Stack[i] = Value(-i);
    EvalExpression(Line(1));
    std::string decoded = DecodedExpressionText(DecodedExpression(Line(1)));
    EXPECT_EQ(Sp, wantSp) << text << "\n" << decoded;
    EXPECT_EQ(std::vector<Value>(Stack, Stack + kStackSize + 1), want) << text << "\n" << decoded;
    // Decoded once, the same on every later run.
    EvalExpression(Line(1));
    EXPECT_EQ(Sp, wantSp) << text << "\n" << decoded;
  }
}

TEST_F(Evaluator, CellsAboveTheTopKeepWhatEarlierExpressionsLeft) {
  Build({"(1,2,3,4,5)", "(9)"});
  EvalExpression(Line(1));
  EvalExpression(Line(2));
  EXPECT_EQ(Sp, 1);
  // The second expression restarts at cell 1 and writes only there; cells 2 to 5 are not cleared.
  EXPECT_EQ(std::vector<Value>(Stack + 1, Stack + 6), (std::vector<Value>{9, 2, 3, 4, 5}));
}

TEST_F(Evaluator, FetchReadsCellsAndPorts) {
  Build({"(100$)", "(1$,2$+)", "(100$$)"});
  WriteCell(100, 200);
  WriteCell(200, -7);
  EvalExpression(Line(1));
  EXPECT_EQ(List(), std::vector<Value>{200});
  EvalExpression(Line(3));
  EXPECT_EQ(List(), std::vector<Value>{-7});
  // SetUp attaches no input, so this test supplies its own. Cell 1 yields the pushed key, 65, and
  // cell 2 the number 40 after its leading blanks, 105 in all.
  ConsoleAttach(std::make_unique<ByteCapture>(out),
                std::make_unique<console_fixture::ScriptInput>(std::deque<std::string>{"  40 9"}));
  ConsolePushKey(Key{'A', 0});
  EvalExpression(Line(2));  // a key, then a number
  EXPECT_EQ(List(), std::vector<Value>{'A' + 40});
}

TEST_F(Evaluator, ParameterStackPassAndTake) {
  Build({"(5P)", "(0G)", "(1P,2P,G,G+)"});
  EvalExpression(Line(1));
  EXPECT_EQ(List(), std::vector<Value>{5});
  // Pp starts at 1 and P raises it before storing, so the first value lands in PStack[2]; it also
  // stays in the list.
  EXPECT_EQ(Pp, 2);
  EXPECT_EQ(PStack[2], 5);
  EvalExpression(Line(2));
  EXPECT_EQ(List(), std::vector<Value>{5});
  EXPECT_EQ(Pp, 1);
  EvalExpression(Line(3));
  EXPECT_EQ(List(), (std::vector<Value>{1, 2, 3}));  // 2 taken into a new cell, then 1 added
  EXPECT_EQ(Pp, 1);
}

TEST_F(Evaluator, RandomIsUniformAndRepeatableWithItsSeed) {
  Build({"(10?)", "(0,1-?)"});
  std::vector<Value> first;
  SeedRandom(42);
  int seen[10] = {};
  for (int i = 0; i < 2000; ++i) {
    EvalExpression(Line(1));
    // These must be ASSERTs, since the value indexes seen on the next lines.
    ASSERT_GE(Stack[1], 0);
    ASSERT_LT(Stack[1], 10);
    ++seen[Stack[1]];
    if (i < 20) first.push_back(Stack[1]);
  }
  // An even spread gives about 200 per value; 120 leaves wide room, and the fixed seed keeps the
  // counts the same on every run.
  for (int count : seen) EXPECT_GT(count, 120);
  SeedRandom(42);
  for (Value v : first) {
    EvalExpression(Line(1));
    EXPECT_EQ(Stack[1], v);
  }
  EvalExpression(Line(2));  // a count of 65535, as unsigned
  EXPECT_NE(uint16_t(Stack[1]), 65535);
}

TEST_F(Evaluator, IntPowerWrapsAndTreatsLowExponentsAsZero) {
  EXPECT_EQ(IntPower(2, 15), -32768);
  EXPECT_EQ(IntPower(2, 16), 0);
  Value slow = 1;
  for (int i = 0; i < 1001; ++i) slow = Value(slow * 7);
  // Wrapping after each multiplication gives the same low 16 bits as wrapping once at the end, so
  // the plain loop is a fair check.
  EXPECT_EQ(IntPower(7, 1001), slow);
  EXPECT_EQ(IntPower(-3, 3), -27);
  EXPECT_EQ(IntPower(5, 0), 1);
  EXPECT_EQ(IntPower(5, -4), 1);
}

TEST_F(Evaluator, ApplyOperatorWorksOnTheCurrentStack) {
  Sp = 2;
  Stack[1] = 6;
  Stack[2] = 7;
  ApplyOperator('*');
  EXPECT_EQ(Sp, 1);
  EXPECT_EQ(Stack[1], 42);
  // 'x' is no operator and leaves Sp alone.
  ApplyOperator('x');
  EXPECT_EQ(Sp, 1);
  ApplyOperator(',');
  EXPECT_EQ(Sp, 2);
  // This cell was set to 7 above, so the zero shows that ',' clears the cell it opens.
  EXPECT_EQ(Stack[2], 0);
}

TEST_F(Evaluator, FaultsEndTheRunWithTheirNumbers) {
  // Code 200 also covers -32768 divided by -1, whose result 32768 does not fit. Dropping below the
  // first cell gives 201, and going past the last gives 202.
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"(7,0/)", 200},
      {"(7,0%)", 200},
      {"(7,0,0+/)", 200},
      {"(0,32767-,1-,0,1-/)", 200},
      {"(0,32767-,1-,0,1-%)", 200},
      {"(0,1-@)", 207},
      {"(+)", 201},
      {"(''5)", 201},
      {"('''')", 201},
      {"(5,'''',+)", 201},                 // two empty runs drop both cells
      {"(,,,,,,,,,,,,,,,,,,,,)", 202},     // a twentieth comma
      {"(,,,,,,,,,,,,,,,,,,,,5+)", 202},   // the same, fused with what follows
      {"(,,,,,,,,,,,,,,,,,,'abc')", 202},  // a run past cell 20
      {"(G)", -1},
      {"(G,G)", 201},
  };
  for (const auto& c : cases) {
    // Building anew for each case also restores Sp and Pp, which the previous fault may have left
    // anywhere.
    Build({c.text});
    EXPECT_EQ(ExitCodeOf([&] { EvalExpression(Line(1)); }), c.code) << c.text;
  }
  // The commas raise Sp from 1 to kStackSize, and a one-character run fills that cell without
  // needing another.
  Build({"(" + std::string(kStackSize - 1, ',') + "'a')"});  // fills the stack exactly
  EvalExpression(Line(1));
  EXPECT_EQ(Sp, kStackSize);
  Build({"(1P)"});
  // Set after Build, which would put Pp back to 1. The first push takes the last free cell, so
  // repeating the line must fault.
  Pp = kPStackSize - 1;
  EvalExpression(Line(1));
  EXPECT_EQ(Pp, kPStackSize);
  EXPECT_EQ(ExitCodeOf([&] { EvalExpression(Line(1)); }), 202);
}

}  // namespace
