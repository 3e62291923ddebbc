// Whole programs through the decoded lines, held against the statement rules read byte
// by byte: after every statement the stacks (cells above the tops included), the control
// stack, the data cells and the console output must be the same.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hand_out_loop.h"
#include "interp/executor.h"
#include "interp/services.h"
#include "interp_fixture.h"
#include "machine/cp866.h"

namespace {

bool Closed(CodePos p) { return Code[p] == ')' || Code[p] == ']'; }

void ReferencePush() {
  for (int i = 1; i <= Sp; ++i) PStack[++Pp] = Stack[i];
}

// The jump or call at p, scanned to its '<'.
void ReferenceTransfer(CodePos p, bool isCall) {
  bool holds = true;
  for (;; ++p) {
    uint8_t b = Code[p];
    if (b == '<') break;
    if (b == '(') {
      p = ReferenceEval(p);
      holds = Stack[Sp] == 0;
    } else if (b == '[') {
      if (isCall && holds) {
        p = ReferenceEval(p);
        ReferencePush();
      } else {
        while (Code[p] != ']') ++p;
      }
    }
  }
  Ret[Level] = p;
  CodePos target = 0;
  for (int i = 1; i <= LabelCount; ++i)
    if (Labels[i].Site == p) target = Labels[i].Target;
  if (!holds || target == 0) return;
  if (isCall) ++Level;
  Ret[Level] = target;
}

void ReferenceReturn() {
  --Level;
  if (Ret[Level] > 0) return;
  int32_t pairs = -Ret[Level];
  --Level;
  for (int32_t i = 0; i < pairs; ++i, Level -= 2) WriteCell(Ret[Level - 1], Value(Ret[Level]));
}

void ReferenceSave(CodePos p) {
  while (Code[p] != '[') ++p;
  p = ReferenceEval(p + 1);
  int n = Sp;
  int32_t m = 0;
  if (Level == 1 || Ret[Level - 1] > 0) {
    --Level;
  } else {
    m = -Ret[Level - 1];
    Level -= 2;
  }
  for (int j = n; j >= 1; --j) {
    Ret[++Level] = Stack[j];
    Ret[++Level] = ReadCell(Stack[j]);
  }
  Ret[++Level] = -(m + n);
  Ret[++Level] = p;
}

// One step of the run loop as the rules say it: to the next line and its statement.
// False at the end mark.
bool ReferenceStep() {
  CodePos p = Ret[Level];
  while (Code[p] != kLineFeed) ++p;
  Ret[Level] = ++p;
  switch (Code[p]) {
    case kEndMark: return false;
    case '$': {
      p = ReferenceEval(p + 1);
      Value address = Stack[Sp];
      if (Closed(p)) {
        p = ReferenceEval(p + 2);
        if (Closed(p))
          for (int i = 1; i <= Sp; ++i) WriteCell(Value(address + i - 1), Stack[i]);
      }
      Ret[Level] = p;
      break;
    }
    case 'P':
    case 'p':
      p = ReferenceEval(p + 1);
      if (Closed(p)) ReferencePush();
      Ret[Level] = p;
      break;
    case '#': ReferenceTransfer(p, false); break;
    case '*':
      if (Code[p + 1] == '*')
        ReferenceReturn();
      else
        ReferenceTransfer(p, true);
      break;
    case '?': ReferenceSave(p); break;
    case '~': {
      p = ReferenceEval(p + 2);
      Value number = Stack[1];
      if (Closed(p)) {
        p = ReferenceEval(p + 1);
        if (Closed(p)) CarryOutService(number);
      }
      Ret[Level] = p;
      break;
    }
    default: break;
  }
  return true;
}

struct State {
  std::vector<Value> stack, pstack, cells;
  std::vector<CodePos> ret;
  int sp, pp, level;
  std::string out;
  bool operator==(const State&) const = default;
};

class DecodedLines : public InterpFixture {
 protected:
  // The image of lines, with every stack cell and the cells 3..299 holding marks.
  void Start(const std::vector<std::string>& lines) {
    Build(lines);
    out.clear();
    for (int i = 0; i <= kStackSize; ++i) Stack[i] = Value(-100 - i);
    for (int i = 0; i <= kPStackSize; ++i) PStack[i] = Value(-200 - i);
    for (int a = 3; a < 300; ++a) WriteCell(a, Value(a * 7));
  }
  State Now() const {
    State s{std::vector<Value>(Stack, Stack + kStackSize + 1),
            std::vector<Value>(PStack, PStack + kPStackSize + 1),
            {},
            std::vector<CodePos>(Ret + 1, Ret + Level + 1),
            Sp,
            Pp,
            Level,
            out};
    for (int a = 3; a < 300; ++a) s.cells.push_back(ReadCell(a));
    return s;
  }
  // The states after each statement of the reference, up to the end mark.
  std::vector<State> Reference(const std::vector<std::string>& lines) {
    Start(lines);
    std::vector<State> states;
    while (states.size() < 5000 && ReferenceStep()) states.push_back(Now());
    return states;
  }
  // For a failure message: the decoded form of the line that ran each statement from
  // from + 1 to to, where the reference went (first: the position before the first).
  static std::string Ran(const std::vector<State>& want, size_t from, size_t to, CodePos first) {
    std::string text;
    for (size_t k = from; k < to; ++k) {
      CodePos at = NextLineStart(k == 0 ? first : want[k - 1].ret.back());
      text += "statement " + std::to_string(k + 1) + ":\n" + DecodedLineText(DecodedLine(at));
    }
    return text;
  }
};

const std::vector<std::vector<std::string>> kPrograms = {
    // Stores: literal and computed addresses, lists, every fused form, the ports.
    {"$(20)(7)",
     "$(20,1+)(20$,5*,3-)",
     "$(22)(1,2,3)",
     "$(25)('ab',2*)",
     "$(26)()",
     "$(27)('')",
     "$(30)(20$,21$+)",
     "$(31)(20$,21$-)",
     "$(32)(20$,21$*)",
     "$(33)(20$,7/)",
     "$(34)(20$,7%)",
     "$(35)(20$,35-|)",
     "$(36)(20$,9-!)",
     "$(37)(20$,4+)",
     "$(38)(20$,4-)",
     "$(39)(20$,4*)",
     "$(40)(3,4,5,43\")",
     "$(41)(,,7,8+)",
     "$(2)(20$)",
     "$(1)(65)",
     "$(0)(5)",
     "$(20$)(1)",
     "$(42)(20$)",
     "$(43)(20$,,5)",
     "$(44) (6)",
     "$(45)(20$,3-!,1+)",
     "$(46)(9,20$,9-|+)",
     "$(1,1+)(66)",
     "$(1,0+)(65)",
     "$(9999,2+)(3)",
     "$(,)(4)"},
    // The parameter stack, calls with and without arguments and conditions.
    {"P(1,2)", "P(20$,1+)", "$(50)(G)", "$(51)(G,G+)", "*(0)[7,8]<A>", "*(1)[9]<A>", "*[4]<A>", "*(0)(1)[5]<A>",
     "*(5,5-)[6]<A>", "*(2)(0)<A>", "#(0)<Nowhere>", "*<Nowhere>", "#[x]<End>", "$(53)(1)", "{A}", "$(52)(G)", "**",
     "{End}"},
    // Loops and recursion through save frames: Fibonacci of 7.
    {"P(7)",
     "*<Fib>",
     "$(101)(G)",
     "#<Done>",
     "{Fib}",
     "?[200,201]",
     "$(200)(G)",
     "#(200$,2-!,1+)<Small>",
     "P(200$,1-)",
     "*<Fib>",
     "$(201)(G)",
     "P(200$,2-)",
     "*<Fib>",
     "P(201$,G+)",
     "**",
     "{Small}",
     "P(200$)",
     "**",
     "{Done}",
     "$(100)(0)",
     "{Loop}",
     "$(100)(100$,1+)",
     "#(100$,30-|)<Loop>"},
    // Frames grown by later saves, a cell saved twice, an empty save list, the main
    // program's own frame.
    {"$(60)(1)", "$(61)(2)", "?[61]", "*<P>", "$(62)(60$,61$+)", "#<End>", "{P}", "?[60,61]", "$(60)(7,8)", "?[62,60]",
     "?['']", "$(62)(9)", "**", "{End}", "$(63)(61$)",
     // A frame with an address that is no memory cell among memory cells.
     "*<Q>", "$(64)(60$,61$*)", "#<Out>", "{Q}", "?[60,10001,61]", "$(60)(5)", "$(61)(6)", "**", "{Out}"},
    // Conditions that run on past their line, every closing bracket after them quoted
    // up to the last line's.
    {"*<A>", "*<B>", "#<End>", "{A}", "#(1,')'<Z>", "{B}", "#(1,')'<Z>", "#(0)<Q>", "{Q}", "**", "{Z}", "{End}"},
    // Services: literal and computed numbers, one that names nothing, the number as Stack[1]
    // with the stack emptied, arguments left by earlier expressions, text on the console.
    {"~(19)(7,1,2,3,20$)", "~(20$,121-)(7,1,4,5,66)", "~(21)(20$,1+,2,3)", "~(0)()", "~(19\")(7,1,6,6,0,5-)",
     "~(20)(14)", "~(18)(7,1,1,1,25)", "$(25)('ok',0)", "~(18)(15,1,9,9,25)", "$(30)(20$,1+)"},
    // Argument lists that read to another place when skipped than when evaluated.
    {"*(1)[1)(0)]<P>", "*(0)[1)(0)]<P>", "*(0)['a]b']<P>", "*(3)['a]b']<P>", "*['x)']<P>", "#<End>", "{P}", "$(70)(G)",
     "**", "{End}"},
    // A return to a level whose last call noted there was another: the one before a call
    // scanned byte by byte.
    {"*<P>", "*['x)']<P>", "$(72)(70$)", "#<End>", "{P}", "$(70)(70$,1+)", "**", "{End}"},
};

// Every one-value expression form before every statement that takes one value, and the
// longer runs of forms that the decoder joins: the same lines as any others.
std::vector<std::string> ValueFormsProgram() {
  const char* forms[] = {"20$,4+",   "20$,4-",    "20$,4*",  "20$,4/", "20$,4%", "20$,21$+", "20$,21$-",
                         "20$,21$*", "20$,140-|", "20$,9-!", "9",      "20$",    "G",        "5,4+",
                         "5,4-",     "5,4*",      "5,4/",    "5,4%",   "5,21$+", "5,21$-",   "5,21$*",
                         "5,5-|",    "5,9-!",     "5,G+",    "0",      "20$|"};
  std::vector<std::string> lines;
  int n = 0;
  for (std::string e : forms) {
    std::string label = "L" + std::to_string(n++);
    if (e.find('G') != std::string::npos) lines.push_back("P(3,4,5,6,7)");
    for (std::string line : {"$(47)(" + e + ")", "$(" + e + ")(1)", "P(" + e + ")", "#(" + e + ")<" + label + ">",
                             "{" + label + "}", "*(" + e + ")<R>", std::string("$(48)(G)")})
      lines.push_back(line);
  }
  for (const char* line : {"#(20$,30+$,21$-!,1-|)<M>", "{M}", "$(20$,1+)(20$,1+$)", "?[30,31,32]", "?[33]",
                           "$(52)(20$,21$,4%+)", "$(53)(20$,21$,4/-)", "#(20$,2-!,1+)<N>", "{N}", "#(20$,2-!,1-)<N2>",
                           "{N2}", "P(9)", "P(20$,G+)", "#<End>", "{R}", "**", "{End}"})
    lines.push_back(line);
  return lines;
}

// A file written and read back a byte at a time, from literal and computed arguments,
// past its end and across a block's end, with bytes and flags to the ports and to one cell.
std::vector<std::string> ByteFilesProgram(const std::string& name) {
  return {"$(80)('" + name + "',0)",
          "~(10)(80,1,1)",
          "$(20)(0)",
          "{W}",
          "~(11)(1,20$,7*)",
          "~(11)(20$,20$-,1+,20$)",
          "$(20)(20$,1+)",
          "#(20$,300-|)<W>",
          "~(10)(4090,1,2)",
          "{V}",
          "~(11)(1,20$)",
          "$(20)(20$,1+)",
          "#(20$,320-|)<V>",
          "~(10)(3900,1,2)",
          "{R}",
          "~(12)(1,21,22)",
          "$(23)(23$,21$+)",
          "#(22$|)<R>",
          "~(10)(0,1,2)",
          "{S}",
          "~(12)(1,21,22)",
          "$(23)(23$,21$+)",
          "$(20)(20$,1-)",
          "#(20$,250-|)<S>",
          "~(12)(1,2,22)",
          "~(12)(20$,249-,20$,229-,22)",
          "~(12)(1,24,24)",
          "~(12)(1,1,2)",
          "~(10)(4109,1,2)",
          "~(12)(1,25,26)",
          "~(13)(1)"};
}

// Random programs of the common shapes, none of which can fail: a loop over lines of
// stores, pushes and takes, forward jumps and calls to procedures with save frames.
std::vector<std::string> RandomProgram(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  auto cell = [&] { return pick(20, 30); };
  auto value = [&] {
    const char* forms[] = {"C$,K+",  "C$,K-",     "C$,K*",     "C$,K/",     "C$,K%",     "C$,D$+",
                           "C$,D$-", "C$,D$*",    "C$,K-|",    "C$,K-!",    "K",         "C$",
                           "K,J+",   "K,J-",      "K,J*",      "K,D$+",     "K,D$-",     "K,J-|",
                           "K,J-!",  "C$,K-!,1+", "C$,K-!,1-", "C$,D$,K%+", "C$,D$,K/-", "C$,D$,K,J+++"};
    std::string form = forms[std::uniform_int_distribution<size_t>(0, std::size(forms) - 1)(rng)], e;
    for (char c : form) {
      if (c == 'C' || c == 'D')
        e += cell();
      else if (c == 'K' || c == 'J')
        e += pick(1, 9);
      else
        e += c;
    }
    return e;
  };
  int labels = 0;
  const int procedures = 3;
  auto body = [&](std::vector<std::string>& out, bool inProcedure) {
    for (int n = std::uniform_int_distribution<int>(3, 8)(rng); n > 0; --n) {
      switch (std::uniform_int_distribution<int>(0, inProcedure ? 5 : 7)(rng)) {
        case 0: out.push_back("$(" + cell() + ")(" + value() + ")"); break;
        case 1: out.push_back("$(" + cell() + "$,7%,50+)(" + value() + ")"); break;
        case 2:
          out.push_back("P(" + value() + ")");
          out.push_back("$(" + cell() + ")(G)");
          break;
        case 3:
          out.push_back("P(" + value() + ")");
          out.push_back("P(" + value() + ")");
          out.push_back("P(" + cell() + "$,G+)");
          out.push_back("$(" + cell() + ")(G,G+)");
          break;
        case 4: {
          std::string label = "L" + std::to_string(labels++);
          out.push_back("#(" + value() + ")<" + label + ">");
          out.push_back("$(" + cell() + ")(" + value() + ")");
          out.push_back("{" + label + "}");
          break;
        }
        case 5: out.push_back("$(" + cell() + ")(" + value() + "," + value() + "+)"); break;
        case 6: out.push_back("*<P" + pick(0, procedures - 1) + ">"); break;
        default: out.push_back("*(" + value() + ")<P" + pick(0, procedures - 1) + ">"); break;
      }
    }
  };
  std::vector<std::string> lines = {"$(40)(0)", "{Top}"};
  body(lines, false);
  for (const char* line : {"$(40)(40$,1+)", "#(40$,4-|)<Top>", "#<End>"}) lines.push_back(line);
  const char* saves[] = {"?[C,D]", "?[C]", "?[C,D,E]"};
  for (int k = 0; k < procedures; ++k) {
    lines.push_back("{P" + std::to_string(k) + "}");
    std::string save;
    for (char c : std::string(saves[k])) save += c >= 'C' && c <= 'E' ? cell() : std::string(1, c);
    lines.push_back(save);
    body(lines, true);
    lines.push_back("**");
  }
  lines.push_back("{End}");
  return lines;
}

TEST_F(DecodedLines, EveryStatementLeavesTheMachineAsTheRulesDo) {
  std::vector<std::vector<std::string>> programs = kPrograms;
  programs.push_back(ValueFormsProgram());
  for (unsigned seed = 1; seed <= 60; ++seed) programs.push_back(RandomProgram(seed));
  const std::string file = "/tmp/zl" + std::to_string(getpid());  // short: its bytes are stack cells
  programs.push_back(ByteFilesProgram(file));
  for (const auto& lines : programs) {
    const std::vector<State> want = Reference(lines);
    ASSERT_FALSE(want.empty());
    // One statement at a time, as the handlers run them.
    Start(lines);
    const CodePos first = Ret[Level];
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_TRUE(Step()) << lines[0] << ": ended at statement " << i;
      ASSERT_EQ(Now(), want[i]) << lines[0] << ": after statement " << i + 1 << "\n" << Ran(want, i, i + 1, first);
    }
    EXPECT_FALSE(Step());
    // Several statements a call, as the run loop runs them, following the lines' links; in
    // the loop of this build and in the web build's, which hands out what can wait. Chunk 0:
    // as the debugger runs between breakpoints, with one before every line, so that each run
    // ends after one statement however many it may run.
    const std::vector<uint8_t> everyLine(std::size(Code), 1);
    for (bool handsOut : {false, true})
      for (size_t chunk : {1, 7, 64, 0}) {
        std::optional<HandOutLoop> loop;
        if (handsOut) loop.emplace();
        Start(lines);
        for (size_t done = 0; done < want.size();) {
          Ret[Level] = NextLineStart(Ret[Level]);
          size_t n = std::min(chunk == 0 ? 1 : chunk, want.size() - done);
          if (chunk == 0)
            RunLinesUntil(int(want.size()), everyLine.data());
          else
            RunLines(int(n));
          done += n;
          ASSERT_EQ(Now(), want[done - 1])
              << lines[0] << ": after statement " << done
              << (chunk ? " in chunks of " + std::to_string(chunk) : " stopping at each line")
              << (handsOut ? ", handing out" : "") << "\n"
              << Ran(want, done - n, done, first);
        }
        EXPECT_EQ(Code[NextLineStart(Ret[Level])], kEndMark);
      }
  }
  std::remove(file.c_str());
}

TEST_F(DecodedLines, LinesRunningOnPastTheirEndKeepTheDecodedFormsBounded) {
  // Each procedure's condition runs on to the last line: the decoded forms of all of
  // them would grow with the square of the image, so the pool starts afresh on the way.
  std::vector<std::string> lines;
  const int procedures = 480;
  for (int k = 0; k < procedures; ++k) lines.push_back("*<L" + std::to_string(k) + ">");
  lines.push_back("#<End>");
  for (int k = 0; k < procedures; ++k) {
    lines.push_back("{L" + std::to_string(k) + "}");
    lines.push_back("#(1,')'<Z>");
  }
  for (const char* line : {"#(0)<Q>", "{Q}", "$(20)(20$,1+)", "**", "{Z}", "{End}"}) lines.push_back(line);
  const std::vector<State> want = Reference(lines);
  Start(lines);
  int starts = LinePoolStarts();
  Ret[Level] = NextLineStart(Ret[Level]);
  RunLines(int(want.size()));
  EXPECT_EQ(Now(), want.back());
  EXPECT_EQ(ReadCell(20), 20 * 7 + procedures);
  EXPECT_GT(LinePoolStarts(), starts);
}

TEST_F(DecodedLines, TheEndMarkEndsTheRunInsideTheLoop) {
  Build({"$(2)(4)"});
  Ret[Level] = NextLineStart(Ret[Level]);
  EXPECT_EQ(ExitCodeOf([] { RunLines(100); }), 0);
  EXPECT_EQ(out, "4\r\n" + Utf8ToCp866("Все!!!") + "\r\n");
}

// The printer, which the failure messages above use, on the forms the decoder makes: the
// count of cells decides StoreCell and PushOne (a quoted run's is not known), an
// operation with its operand after a cell is one cell form, the value pairs, the other
// way on of a conditional call, and a save of literal cells.
TEST_F(DecodedLines, ADecodedLinePrintsAsItsOperationsWithTheirSlotsNamed) {
  const struct {
    const char* line;
    const char* printed;
  } kCases[] = {
      {"$(20)(5,4+)",
       "Line kind=store at=3\n"
       "BeginLit literal=5\n"
       "AddLit_StoreCell literal=4\n"
       "StoreCell cell=20 at=13\n"
       "Link ahead=0\n"},
      {"$(20)('ab')",
       "Line kind=store at=3\n"
       "Begin\n"
       "Quote length=2 at=10\n"
       "StoreAt address=20 at=13\n"
       "Link ahead=0\n"},
      {"$(21)(20$,4*)",
       "Line kind=store at=3\n"
       "CellMulLit_StoreCell cell=20 literal2=4\n"
       "StoreCell cell=21 at=15\n"
       "Link ahead=0\n"},
      {"P(G,1+)",
       "Line kind=push at=3\n"
       "BeginTake\n"
       "AddLit_PushOne literal=1\n"
       "PushOne at=9\n"
       "Link ahead=0\n"},
      {"P(1,2)",
       "Line kind=push at=3\n"
       "BeginLit literal=1\n"
       "NewLit literal=2\n"
       "Push at=8\n"
       "Link ahead=0\n"},
      {"*(0)[7,8]<A>",
       "Line kind=call at=3\n"
       "BeginLit literal=0\n"
       "Cond\n"
       "SkipArgs skip=3\n"
       "BeginLit literal=7\n"
       "NewLit literal=8\n"
       "PushArgs\n"
       "CallIf at=19\n"
       "Link ahead=0\n"
       "Next at=12\n"
       "Link ahead=0\n"},
      {"?[20,21]",
       "Line kind=save at=3\n"
       "BeginLit_NewLit_SaveCells literal=20\n"
       "NewLit_SaveCells literal=21\n"
       "SaveCells at=10\n"
       "Link ahead=0\n"},
      // The byte services of a literal number keep no operation for it; others do.
      {"~(12)(1,100,101)",
       "Line kind=service at=3\n"
       "BeginLit_NewLit_NewLit_ServiceReadByte literal=1\n"
       "NewLit_NewLit_ServiceReadByte literal=100\n"
       "NewLit_ServiceReadByte literal=101\n"
       "ServiceReadByte back=4 at=18\n"
       "Link ahead=0\n"},
      {"~(11)(1,20$)",
       "Line kind=service at=3\n"
       "BeginLit literal=1\n"
       "NewCellValue cell=20\n"
       "ServiceWriteByte back=3 at=14\n"
       "Link ahead=0\n"},
      {"~(13)(1)",
       "Line kind=service at=3\n"
       "ServiceNumberLit literal=13\n"
       "BeginLit literal=1\n"
       "Service back=3 at=10\n"
       "Link ahead=0\n"},
      {"#(20$|)<A>",
       "Line kind=jump at=3\n"
       "BeginCell_LogicalNot_CondJump cell=20\n"
       "LogicalNot_CondJump\n"
       "CondJump at=17\n"
       "Link ahead=0\n"
       "Next at=10\n"
       "Link ahead=0\n"},
  };
  for (const auto& c : kCases) {
    Build({c.line, "{A}"});
    EXPECT_EQ(DecodedLineText(DecodedLine(Line(1))), c.printed) << c.line;
  }
  // A link, once run, holds how far on the next line's first operation lies.
  Build({"$(20)(1)", "$(21)(2)"});
  Ret[Level] = NextLineStart(Ret[Level]);
  RunLines(2);
  std::string printed = DecodedLineText(DecodedLine(Line(1)));
  EXPECT_EQ(printed.substr(printed.rfind("Link")), "Link ahead=2\n") << printed;
}

}  // namespace
