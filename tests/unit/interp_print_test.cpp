// The print statement: its text up to ']', then a line end.
#include <string>
#include <vector>

#include "interp_fixture.h"

namespace {

using PrintStatement = InterpFixture;

TEST_F(PrintStatement, PrintsUpToTheBracketOrTheClosingEndMarks) {
  const struct {
    std::vector<std::string> lines;
    std::string printed;
    int stop;  // where the position is left: the ']' of line 1, or 0 for the line feed before the end marks
  } cases[] = {
      {{"[Hello]"}, "Hello\r\n", 6},
      {{"[]"}, "\r\n", 1},
      {{"[a\x07"
        "b\x08"
        "c\rd]"},
       "a\x07"
       "b\x08"
       "c\rd\r\n",
       8},
      {{"[" + std::string(100, 'x') + "]~"}, std::string(100, 'x') + "\r\n", 101},
      {{"[two", "lines]"}, "two\nlines\r\n", 10},  // a line feed does not end it
      {{"[no end", "at all"}, "no end\nat all\n\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    Build(c.lines);
    out.clear();
    Ret[Level] = Line(1);
    DoPrint();
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(Ret[Level], c.stop ? Line(1) + c.stop : CodeLen - 2);
  }
}

}  // namespace
