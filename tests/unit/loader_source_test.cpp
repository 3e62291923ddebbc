/*
 * Runs the source loader over small files and checks what comes out: the lines in the code image,
 * the coloured runs on the console and the text on stderr. The helpers that fold case, trim a line
 * and test its shape are checked first, on plain tables without the fixture. The other tests write
 * files into the scratch directory, call LoadSource and read the image back through Lines() or the
 * raw bytes. Image and console capture are shared state that a load adds to, so a test that wants
 * a second load alone calls StartCodeImage first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/stream_console.h"
#include "loader/source_loader.h"
#include "loader_fixture.h"
#include "machine/limits.h"

namespace {

using Texts = std::vector<std::string>;

// The lower-case letters lie in two blocks with different distances to their capitals: 160-175
// fold down by 32 (160 to 128), 224-239 by 80 (224 to 144). 241 stands apart and folds to its
// neighbour 240.
TEST(FoldCase, LatinAndCyrillicOfCp866) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {'a', 'A'},
      {'z', 'Z'},
      {160, 128},
      {175, 143},
      {224, 144},
      {239, 159},
      {241, 240},
      // unchanged: capitals, Ё, pseudo-graphics, the bytes around each range
      {'A', 'A'},
      {'`', '`'},
      {'{', '{'},
      {128, 128},
      {159, 159},
      {176, 176},
      {223, 223},
      {240, 240},
      {242, 242},
      {255, 255},
      {0, 0},
  };
  for (auto c : cases) EXPECT_EQ(FoldByte(c.in), c.out) << int(c.in);
  EXPECT_EQ(FoldCase("pRoGram \xa0\xef\xf1"), "PROGRAM \x80\x9f\xf0");
}

// The comment is cut before the blanks are trimmed: in the other order "[ a ]  ; note" would keep
// the two blanks before its semicolon. Brackets protect a semicolon no more than apostrophes do,
// so "[a;b]" loses its closing bracket.
TEST(NormaliseLine, CutsCommentAndOuterBlanks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"[a;b]", "[a"},
      {"  \t $(1)(2) \t ", "$(1)(2)"},
      {"'a;b'", "'a"},  // apostrophes do not protect a semicolon
      {" \t \t ", ""},
      {"; only a comment", ""},
      {"[ a ]  ; note", "[ a ]"},
      {"\x0b[a]\x0b", "\x0b[a]\x0b"},  // only blanks and tabs are trimmed
  };
  for (auto c : cases) EXPECT_EQ(NormaliseLine(c.in), c.out) << c.in;
}

// A closing character is taken at its first occurrence and no later one is tried. "[a[b]" fits
// because its first ']' is also its last byte; "{A}}" fails because the first '}' ends the label
// and one more is left over. Text may stand before PROGRAM but not after it.
TEST(MatchesSyntax, FirstOccurrenceWithoutBacktracking) {
  const char* admitted[] = {
      "#(1)<Loop>",      "[a[b]",        "program",    "p(1)",     "m(1,2,3,4,5)", "$(100)(65)", "XDEFINE A='1'",
      "XUSES 'A.B'",     "{Start}",      "={Start}=",  "**",       "#<>",          "*<Draw>",    "*(1)<Draw>",
      "*(1)[2,3]<Draw>", "*[2,3]<Draw>", "?[100,101]", "~(1)(65)", "[]",           "xPROGRAM",   "$(1)([)",
  };
  const char* rejected[] = {
      "{A}}", "[a]b]", "#(1)<Loop>x", "[a", "PROGRAMX", "P", "*", "$()()x", "M(", "{}x", "#<a>>",
  };
  for (const char* line : admitted) EXPECT_TRUE(MatchesSyntax(line)) << line;
  for (const char* line : rejected) EXPECT_FALSE(MatchesSyntax(line)) << line;
}

// Adds a one-file load to the fixture for the tables of cases. LoadAlone returns stderr and leaves
// the load's result in a static member, which therefore speaks only of the latest LoadAlone call.
class LoadSourceTest : public LoaderFixture {
 protected:
  // Loads m.zk holding `source` into a fresh image; what the load wrote on stderr.
  static std::string LoadAlone(const std::string& source) {
    // Each case needs an empty image, or Lines() would also return the lines of the cases before
    // it.
    StartCodeImage();
    WriteFile("m.zk", source);
    testing::internal::CaptureStderr();
    loaded = LoadSource("m.zk");
    return testing::internal::GetCapturedStderr();
  }
  static inline bool loaded = false;  // LoadAlone's load met no error
};

TEST_F(LoadSourceTest, ImageLayoutAndLineEnds) {
  // CR ends a line and takes a LF after it along; a lone LF stays inside the line; the last
  // line needs no end; empty and comment lines vanish.
  WriteFile("m.zk", "PROGRAM\r\n[a\nb]\r\r\n  ; note\r\n\t\r[c]");
  EXPECT_TRUE(LoadSource("m.zk"));
  // Compared as raw bytes because Lines() would split "[a\nb]" in two: a line feed inside a line
  // looks the same in the image as one that starts a line. Positions count from 1, hence Code + 1.
  // The first line feed is the one StartCodeImage leaves, the second belongs to PROGRAM.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Code + 1), size_t(CodeLen)), "\n\nPROGRAM\n[a\nb]\n[c]");
  EXPECT_TRUE(runs.empty());
}

TEST_F(LoadSourceTest, LfOnlyFileAndByte26) {
  WriteFile("lf.zk", "[a]\n[b]\n");
  // Byte 26 ends only the file it stands in: [never] is dropped, and m.zk still goes on to [d].
  WriteFile("cut.zk", "[c]\r\n\x1a[never]\r\n");
  WriteFile("m.zk", "USES 'lf.zk'\nUSES 'cut.zk'\n[d]\n");
  EXPECT_TRUE(LoadSource("m.zk"));
  EXPECT_EQ(Lines(), (Texts{"[a]", "[b]", "[c]", "[d]"}));
}

// LF alone is weighed against CR and CR LF together. If LF leads, each kind ends a line;
// otherwise, a tie included, the file is read with CR line ends. The warning names the first line
// whose end is of the rarer kind, and a mix of just CR and CR LF gives no warning.
TEST_F(LoadSourceTest, LineEndsAreReadAsMostOfThemAre) {
  const struct {
    const char* what;
    std::string source;
    Texts lines;
    std::string stderrText;  // after "zirko: m.zk:"
  } cases[] = {
      {"LF", "[a]\n[b]\n", {"[a]", "[b]"}, ""},
      {"CR LF", "[a]\r\n[b]\r\n", {"[a]", "[b]"}, ""},
      {"CR", "[a]\r[b]", {"[a]", "[b]"}, ""},
      {"CR and CR LF", "[a]\r[b]\r\n[c]\r", {"[a]", "[b]", "[c]"}, ""},
      {"LF with a CR LF",
       "[a]\n[b]\n[c]\r\n[d]\n[e]\n",
       {"[a]", "[b]", "[c]", "[d]", "[e]"},
       "3: warning: the line ends are mixed (4 LF, 1 CR LF); each ends a line\n"},
      {"LF with a CR",
       "[a]\n[b]\r[c]\n[d]\n",
       {"[a]", "[b]", "[c]", "[d]"},
       "2: warning: the line ends are mixed (3 LF, 1 CR); each ends a line\n"},
      // A LF alone inside a line: the line is checked as one, and forms two in the image.
      {"CR LF with a LF",
       "[a]\r\n[b\nc]\r\n[d]\r\n",
       {"[a]", "[b", "c]", "[d]"},
       "2: warning: the line ends are mixed (3 CR LF, 1 LF); read with CR line ends, where a LF alone stays inside its "
       "line\n"},
      {"as many LF as CR",
       "[a\nb]\r",
       {"[a", "b]"},
       "1: warning: the line ends are mixed (1 CR, 1 LF); read with CR line ends, where a LF alone stays inside its "
       "line\n"},
      // Later lines are named by the same reading.
      {"mixed, then a stray byte",
       "[\xd0\x9f\xd1\x80\xd0\xb8]\r\n[\xd0\xb2\xd0\xb5\xd1\x82]\n[\xff]\n[x]\n",
       {"[\xd0\x9f\xd1\x80\xd0\xb8]", "[\xd0\xb2\xd0\xb5\xd1\x82]", "[\xff]", "[x]"},
       "1: warning: the line ends are mixed (3 LF, 1 CR LF); each ends a line\n"
       "zirko: m.zk:3: warning: malformed UTF-8; the file is read as code page 866 (--source-charset=utf-8 reads it as "
       "UTF-8)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole of stderr is compared, so a case without a text also proves that nothing was said.
    EXPECT_EQ(LoadAlone(c.source), c.stderrText.empty() ? "" : "zirko: m.zk:" + c.stderrText);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_TRUE(loaded);
  }
}

TEST_F(LoadSourceTest, EmptyAndCommentOnlyFilesAddNothing) {
  WriteFile("empty.zk", "");
  WriteFile("notes.zk", "; one\r\n   \r\n\t; two\r\n");
  EXPECT_TRUE(LoadSource("empty.zk"));
  EXPECT_TRUE(LoadSource("notes.zk"));
  // The one byte is the leading line feed of StartCodeImage.
  EXPECT_EQ(CodeLen, 1);
  EXPECT_TRUE(runs.empty());
}

TEST_F(LoadSourceTest, LongLinesKeepTheirFirst255Bytes) {
  // 1 + 253 + 1 = 255 bytes, so the bracket is the last byte kept and the cut line still has a
  // valid shape. The blank line is longer than the limit too, and vanishes like a short one.
  std::string kept = "[" + std::string(253, 'x') + "]";
  std::string blanks(400, ' ');
  blanks[7] = '\t';
  WriteFile("m.zk", kept + std::string(45, 'y') + "]\r\n" + blanks + "\r\n[z]\r\n");
  EXPECT_TRUE(LoadSource("m.zk"));
  EXPECT_EQ(Lines(), (Texts{kept, "[z]"}));
}

TEST_F(LoadSourceTest, MacrosApplyToLaterStatementLinesOfTheirFileOnly) {
  WriteFile("lib.zk", "P(N)\r\nDEFINE M='7'\r\nP(M)\r\n");
  WriteFile("m.zk",
            "P(N)\r\n"
            "DEFINE N='5'\r\n"
            "define Size = '25' ; width\r\n"
            "P(N,size)\r\n"
            "[N]\r\n"
            "USES 'lib.zk'\r\n"
            "P(M,N)\r\n"
            "DEFINE Gone=''\r\n"
            "Gone\r\n"
            "DEFINE\tX = '1'\r\n"  // the name runs from after the first space: empty
            "P(X)\r\n");
  EXPECT_TRUE(LoadSource("m.zk"));
  // The first P(N) stays because its DEFINE comes later, and [N] because it is text, not an
  // expression. In lib.zk N is unknown and M is 7; back in m.zk it is the other way round, giving
  // P(M,5). The line Gone expands to nothing and is not stored.
  EXPECT_EQ(Lines(), (Texts{"P(N)", "P(5,25)", "[N]", "P(N)", "P(7)", "P(M,5)", "P(X)"}));
}

TEST_F(LoadSourceTest, IncludesLoadInPlaceAndAMissingOneIsReported) {
  WriteFile("b.zk", "[2]\r\nUSES 'c.zk'\r\n");
  WriteFile("c.zk", "[3]\r\n");
  WriteFile("m.zk", "[1]\r\nUSES 'b.zk'\r\nuses 'none.zk' and more\r\n[4]\r\n{A}}\r\n[5]\r\n");
  EXPECT_FALSE(LoadSource("m.zk"));
  // An error does not stop the load: the lines after the missing file and after the bad line are
  // stored, and only the result turns false.
  EXPECT_EQ(Lines(), (Texts{"[1]", "[2]", "[3]", "[4]", "[5]"}));
  // A report opens with a line end in the colour then current and closes with one of its own. That
  // is why the second "\r\n" after none.zk, which opens the next report, is still in colour 13.
  std::vector<ConsoleRun> want = {
      {14, "\r\n" + Cp("Ошибка: Не найден фаил ")},
      {13, "none.zk\r\n\r\n"},
      {12, Cp("Ошибка в строке: ")},
      {11, "{A}}\r\n"},
  };
  EXPECT_EQ(runs, want);
}

TEST_F(LoadSourceTest, SyntaxErrorShowsTheLineAfterExpansion) {
  // The macro is found without regard to case and without a word boundary: Lp directly before \xa0
  // becomes '{'. The report shows the line as it was checked, with macro applied and blanks and
  // comment gone.
  WriteFile("m.zk", "DEFINE lp='{'\r\n  Lp\xa0}} ; comment\r\n[a;b]\r\n");
  EXPECT_FALSE(LoadSource("m.zk"));
  EXPECT_EQ(CodeLen, 1);
  std::vector<ConsoleRun> want = {
      {14, "\r\n"},   {12, Cp("Ошибка в строке: ")}, {11, "{\xa0}}\r\n\r\n"}, {12, Cp("Ошибка в строке: ")},
      {11, "[a\r\n"},
  };
  EXPECT_EQ(runs, want);
}

TEST_F(LoadSourceTest, MalformedDirectivesAreReportedWithTheirLine) {
  const char* lines[] = {"DEFINEX='1'", "DEFINE X", "DEFINE X='1", "Defined", "USES", "USES 'a.zk", "USES ''"};
  std::string source, shown;
  for (const char* line : lines) {
    source += std::string(line) + "\r\n";
    shown += "\r\n" + Cp("Ошибка в строке: ") + line + "\r\n";
  }
  // The file exists so that a load through the unclosed "USES 'a.zk" would show up as [never]
  // among the lines.
  WriteFile("a.zk", "[never]\r\n");
  WriteFile("m.zk", source + "P(X)\r\n");
  EXPECT_FALSE(LoadSource("m.zk"));
  EXPECT_EQ(Lines(), (Texts{"P(X)"}));  // no definition of X came through
  EXPECT_EQ(Shown(), shown);
}

// The file is recognised under another spelling: b.zk asks for ./a.zk while a.zk is still open.
// Each refused USES gives one report with the name as its line wrote it, and loading goes on after
// it, so [a2] is stored.
TEST_F(LoadSourceTest, AFileIncludingItselfIsReportedOnce) {
  WriteFile("a.zk", "[a1]\r\nUSES 'b.zk'\r\nUSES 'a.zk'\r\n[a2]\r\n");
  WriteFile("b.zk", "[b]\r\nUSES './a.zk'\r\n");
  EXPECT_FALSE(LoadSource("a.zk"));
  EXPECT_EQ(Lines(), (Texts{"[a1]", "[b]", "[a2]"}));
  std::string cycle = Cp("Ошибка: Фаил включает сам себя ");
  EXPECT_EQ(Shown(), "\r\n" + cycle + "./a.zk\r\n\r\n" + cycle + "a.zk\r\n");
}

TEST_F(LoadSourceTest, IncludesNestToTheirLimit) {
  // There are files beyond the limit so that the refusal comes from the depth and not from a
  // missing file. f0 counts as the first level: the files numbered 0 to kIncludeDepthMax - 1 load,
  // and the next one is refused unread, which ends the chain with a single report.
  const int files = kIncludeDepthMax + 3;
  for (int i = 0; i < files; ++i)
    WriteFile("f" + std::to_string(i) + ".zk",
              "[" + std::to_string(i) + "]\r\nUSES 'f" + std::to_string(i + 1) + ".zk'\r\n");
  EXPECT_FALSE(LoadSource("f0.zk"));
  Texts want;
  for (int i = 0; i < kIncludeDepthMax; ++i) want.push_back("[" + std::to_string(i) + "]");
  EXPECT_EQ(Lines(), want);
  EXPECT_EQ(Shown(), "\r\n" + Cp("Ошибка: Слишком глубокое вложение фаилов ") + "f" + std::to_string(kIncludeDepthMax) +
                         ".zk\r\n");
}

TEST_F(LoadSourceTest, CharsetOfEachFileIsDetectedAlone) {
  WriteFile("dos.zk", "[\x8f\xe0\xa8]\r\n");  // CP866 При: not UTF-8
  // The byte order mark at the head of the file is not stored as part of the first line.
  WriteFile("m.zk", "\xEF\xBB\xBF[Привет]\nUSES 'dos.zk'\n[ascii]\n");
  EXPECT_TRUE(LoadSource("m.zk"));
  EXPECT_EQ(Lines(), (Texts{Cp("[Привет]"), "[\x8f\xe0\xa8]", "[ascii]"}));
}

TEST_F(LoadSourceTest, CommentsPlayNoPartInTheCharset) {
  // A stray byte in a comment leaves a UTF-8 file UTF-8; a UTF-8 comment does not make a
  // code page 866 file UTF-8.
  WriteFile("u.zk", "[Ж] ; \x86\n");
  // Outside its comment this file has only \x86, which cannot begin a UTF-8 character, so it is
  // read as code page 866. \x86 is Ж there, hence the two equal lines below.
  WriteFile("d.zk", "[\x86] ; Ж\n");
  WriteFile("m.zk", "USES 'u.zk'\nUSES 'd.zk'\n");
  EXPECT_TRUE(LoadSource("m.zk"));
  EXPECT_EQ(Lines(), (Texts{"[\x86]", "[\x86]"}));
}

TEST_F(LoadSourceTest, ForcedCharsets) {
  WriteFile("u.zk", "[Ж]\n");
  // A forced charset overrides detection: the valid UTF-8 of Ж is stored as its two bytes,
  // unconverted.
  SetLoaderSettings({SourceCharset::Cp866});
  EXPECT_TRUE(LoadSource("u.zk"));
  EXPECT_EQ(Lines(), (Texts{"[\xd0\x96]"}));

  StartCodeImage();
  WriteFile("d.zk", "[a]\r\n[\x86]\r\n[b] ;\x86\r\n");
  SetLoaderSettings({SourceCharset::Utf8});
  EXPECT_FALSE(LoadSource("d.zk"));
  EXPECT_EQ(Lines(), (Texts{"[a]", "[b]"}));
  std::vector<ConsoleRun> want = {{14, "\r\n"}, {12, Cp("Ошибка: Неверная запись UTF-8, строка ")}, {13, "d.zk:2\r\n"}};
  EXPECT_EQ(runs, want);
}

TEST_F(LoadSourceTest, Utf8CharacterWithoutCp866FormIsAnError) {
  // The kept part of a UTF-8 line is its first 255 characters, whatever their byte length.
  std::string cyr;
  for (int i = 0; i < 253; ++i) cyr += "ж";
  // A comment is gone before the characters are looked at.
  WriteFile("файл.zk", "[ok] ; a — b\n[" + cyr + "]€ skipped\n[€]\n");
  EXPECT_FALSE(LoadSource("файл.zk"));
  EXPECT_EQ(Lines(), (Texts{"[ok]", "[" + std::string(253, '\xa6') + "]"}));
  std::vector<ConsoleRun> want = {
      {14, "\r\n"}, {12, Cp("Ошибка: Знак без кода 866, строка ")}, {13, Cp("файл.zk:3") + "\r\n"}};
  EXPECT_EQ(runs, want);
}

TEST_F(LoadSourceTest, ErrorsNameTheirFileAndLineOnStandardError) {
  // The same bad line in two files; the console's message cannot tell them apart.
  WriteFile("lib.zk", "{A}}\r\n");
  WriteFile("m.zk", "PROGRAM\r\n{A}}\r\nUSES 'lib.zk'\r\nUSES 'none.zk'\r\nDEFINE X\r\n[\x8f]\r\n");
  testing::internal::CaptureStderr();
  LoadSource("m.zk");
  // No line asked for this file, so its message has no file and line in front, unlike the one for
  // none.zk.
  LoadSource("gone.zk");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zirko: m.zk:2: the line fits no statement shape\n    {A}}\n"
            "zirko: lib.zk:1: the line fits no statement shape\n    {A}}\n"
            "zirko: m.zk:4: cannot open 'none.zk': No such file or directory\n"
            "zirko: m.zk:5: malformed DEFINE directive\n    DEFINE X\n"
            "zirko: cannot open 'gone.zk': No such file or directory\n");
  EXPECT_EQ(Lines(), (Texts{"PROGRAM", "[\x8f]"}));
  std::string shape = "\r\n" + Cp("Ошибка в строке: ") + "{A}}\r\n";
  EXPECT_EQ(Shown().substr(0, 2 * shape.size()), shape + shape);
}

TEST_F(LoadSourceTest, CutsAndGuessesAreToldOnStandardError) {
  std::string cyr;
  for (int i = 0; i < 253; ++i) cyr += "ж";
  const std::string fits = "[" + std::string(253, 'x') + "]";  // 255 bytes
  // A cut is told only when it loses part of the statement, not when blanks or a comment go. The
  // guess at code page 866 is told for a file with UTF-8 letters and one bad byte, not for
  // ordinary code page 866 text.
  const struct {
    const char* what;
    std::string source;
    std::string warning;  // after "zirko: m.zk:"
  } cases[] = {
      {"long line", "[a]\r\n" + fits + " more\r\n",
       "2: warning: the line is longer than 255 bytes; the rest is ignored"},
      {"long UTF-8 line", "[" + cyr + "]ж\n",
       "1: warning: the line is longer than 255 characters; the rest is ignored"},
      {"only the comment is cut", "[a] ;" + std::string(300, 'x') + "\r\n" + fits + "  ; more\r\n", ""},
      {"only blanks are cut", "[a]" + std::string(300, ' ') + "\t\r\n", ""},
      {"UTF-8 but for a byte", "[Привет, мир]\n[ещё]\n[\xff]\n",
       "3: warning: malformed UTF-8; the file is read as code page 866 (--source-charset=utf-8 reads it as UTF-8)"},
      {"code page 866", "[\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0]\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadAlone(c.source), c.warning.empty() ? "" : "zirko: m.zk:" + c.warning + "\n");
    EXPECT_TRUE(loaded);
  }
}

// Warnings where a line loads, or fails, otherwise than it reads: a macro that spoils the
// start line or a statement's shape, or makes a directive's keyword; letters that do nothing
// in an expression. Lines that use letters and macros as meant get none.
TEST_F(LoadSourceTest, WarnsWhereMacrosOrLettersChangeWhatALineSays) {
  // The line made by X='USES' loads although there is no file a.b: it is checked as a statement,
  // and "USES 'A.B'" after any or no text fits a statement shape.
  const struct {
    const char* what;
    std::string source;
    std::string warning;  // after "zirko: m.zk:"
    bool loads;
  } cases[] = {
      {"start line", "DEFINE A='1'\r\nPROGRAM\r\n",
       "2: warning: the macro A='1' changes the start line PROGRAM into 'PROGR1M'", false},
      {"shape", "DEFINE P='5'\r\nP(1)\r\n",
       "2: warning: the macro P='5' changes the line so that it fits no statement shape; as written it fits: P(1)",
       false},
      {"directive keyword", "DEFINE X='USES'\r\nX 'a.b'\r\n",
       "2: warning: the macro X='USES' makes the line begin with a directive's keyword; macros are applied after "
       "the directives are read, so the line is taken as a statement",
       true},
      {"no macro", "DEFINE Size='25'\r\n$(100)(Siz,1+)\r\n",
       "2: warning: 'Siz' is no macro of this file: in an expression letters do nothing, but S, P, p, G and g are "
       "operators",
       true},
      {"lower-case hex", "$(2)(~Hff)\r\n",
       "1: warning: 'ff' ends the number before it: hexadecimal digits are 0-9 and A-F in upper case", true},
      {"as meant",
       "DEFINE Size='25'\r\nPROGRAM\r\n$(100)(Size,~HFF,~B101+,5P,,G,S)\r\n*(1)[2]<Draw>\r\n"
       "$(2)('xyz',1)\r\n[words (here)]\r\n{Draw}\r\n",
       "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string told = LoadAlone(c.source);
    // Only the first line is compared, since a line that fails also gets its error report. With
    // nothing told, find gives npos, npos + 1 wraps to 0, and the result is empty as expected.
    EXPECT_EQ(told.substr(0, told.find('\n') + 1), c.warning.empty() ? "" : "zirko: m.zk:" + c.warning + "\n");
    EXPECT_EQ(loaded, c.loads);
  }
}

// The name is looked up as the UTF-8 the file system holds, although text goes to the image and
// the console in code page 866.
TEST_F(LoadSourceTest, IncludedNamesAreFileSystemNames) {
  WriteFile("либ.zk", "[lib]\n");
  WriteFile("m.zk", "USES 'либ.zk'\nUSES 'нет.zk'\n");
  LoadSource("m.zk");
  EXPECT_EQ(Lines(), (Texts{"[lib]"}));
  EXPECT_EQ(Shown(), "\r\n" + Cp("Ошибка: Не найден фаил нет.zk") + "\r\n");
}

// A USES name is found as a byte file's name is: '\\' separates, case does not matter, in
// the directories too; messages name the file as the line wrote it.
TEST_F(LoadSourceTest, IncludedNamesAreFoundAsDosNamesAre) {
  mkdir("Sub", 0755);
  WriteFile("Sub/Lib.ZK", "[lib]\n");
  WriteFile("m.zk", "USES 'sub\\lib.zk'\nUSES 'SUB\\LIB.ZK'\nUSES 'sub\\none.zk'\n");
  EXPECT_FALSE(LoadSource("m.zk"));
  // Loading one file twice in a row is no cycle: the first load has ended before the second
  // begins.
  EXPECT_EQ(Lines(), (Texts{"[lib]", "[lib]"}));
  EXPECT_EQ(Shown(), "\r\n" + Cp("Ошибка: Не найден фаил sub\\none.zk") + "\r\n");
}

TEST_F(LoadSourceTest, EveryStoredLineKnowsItsFileAndLine) {
  WriteFile("lib.zk", "; head\n[x]\n");
  WriteFile("m.zk", "PROGRAM\r\n\r\nUSES 'lib.zk'\r\n[a\nb]\r\n");
  LoadSource("m.zk");
  ASSERT_EQ(CodeLen, 19);  // \n \nPROGRAM \n[x] \n[a\nb]
  struct Case {
    CodePos at;
    const char* file;
    int line;
  } cases[] = {{2, "m.zk", 1}, {9, "m.zk", 1}, {10, "lib.zk", 2}, {13, "lib.zk", 2}, {14, "m.zk", 4}, {19, "m.zk", 4}};
  for (auto c : cases) {
    SourcePlace place;
    ASSERT_TRUE(LocateCode(c.at, place)) << c.at;
    EXPECT_EQ(place.file, c.file) << c.at;
    EXPECT_EQ(place.line, c.line) << c.at;
  }
  SourcePlace place;
  EXPECT_FALSE(LocateCode(1, place));
  EXPECT_FALSE(LocateCode(20, place));
}

TEST_F(LoadSourceTest, CodeImageLimitCountsTheClosingBytes) {
  // Lines of 99 bytes plus their line feed; the image holds kCodeSize - 3 bytes before closing.
  std::string line = "[" + std::string(97, 'x') + "]";
  // The 1 is the leading line feed already in the image. Were kCodeSize 60000 and kClosingBytes 3,
  // 59996 bytes would remain: 599 full lines and a rest of 96, filled by a line feed, two brackets
  // and 93 letters. A rest below 3 would wrap in size_t(rest - 3).
  const int fit = (kCodeSize - kClosingBytes - 1) / 100;
  const int rest = (kCodeSize - kClosingBytes - 1) % 100;
  std::string source;
  for (int i = 0; i < fit; ++i) source += line + "\r\n";
  std::string last = "[" + std::string(size_t(rest - 3), 'y') + "]";
  WriteFile("full.zk", source + last + "\r\n");
  EXPECT_TRUE(LoadSource("full.zk"));
  EXPECT_EQ(CodeLen, kCodeSize - kClosingBytes);

  StartCodeImage();
  // One more y makes the last line a single byte too long.
  WriteFile("over.zk", source + "[y" + last.substr(1) + "\r\n[a]\r\n{A}}\r\n");
  EXPECT_FALSE(LoadSource("over.zk"));
  EXPECT_LE(CodeLen, kCodeSize - kClosingBytes);
  // The limit is reported once, at the first line that does not fit, and later lines still have
  // their shape checked.
  EXPECT_EQ(Shown(), "\r\n" + Cp("Ошибка: Программа не помещается в 60000 байт, строка over.zk:") +
                         std::to_string(fit + 1) + "\r\n\r\n" + Cp("Ошибка в строке: ") + "{A}}\r\n");
}

TEST_F(LoadSourceTest, ReferenceLimitMatchesTheLabelTable) {
  // References are counted as the resolver counts them: '<' outside square brackets.
  std::string source = "[<not>]\r\n$(1)([)\r\n#<skipped>\r\n[]\r\n";
  // The four lines above add nothing to the count: "$(1)([)" opens a bracket that hides <skipped>
  // until "[]" closes it. These references therefore fill the table exactly.
  for (int i = 0; i < kLabelMax; ++i) source += "#<L>\r\n";
  WriteFile("full.zk", source);
  EXPECT_TRUE(LoadSource("full.zk"));

  StartCodeImage();
  WriteFile("over.zk", source + "[fine]\r\n*<L>\r\n#<L>\r\n");
  EXPECT_FALSE(LoadSource("over.zk"));
  // 4 lines at the head, kLabelMax references and [fine] put the first reference too many on line
  // kLabelMax + 6. The one after it brings no second report.
  EXPECT_EQ(Shown(), "\r\n" + Cp("Ошибка: Больше 1000 ссылок на метки, строка over.zk:") +
                         std::to_string(kLabelMax + 6) + "\r\n");
}

TEST_F(LoadSourceTest, EmptyNameReadsStandardInputThroughTheConsole) {
  // What follows byte 26 stays for the program, also when the name's line came first and
  // the console has taken the whole pipe in already.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The literal is split because a hex escape takes every hex digit that follows: "\x1aafter"
  // would swallow the first letters of "after".
  const std::string bytes =
      "\n[a]\r\n[\xd0\x96]\x1a"
      "after\n";
  // The few bytes fit in the pipe, so writing before anyone reads does not block; closing the
  // write end then gives the reader its end of file.
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fds[1]);
  ConsoleAttach(std::make_unique<CaptureRenderer>(runs), MakeStreamInput(fds[0], true));
  EXPECT_EQ(ConsoleReadLine(), "");  // the name
  EXPECT_TRUE(LoadSource(""));
  EXPECT_EQ(Lines(), (Texts{"[a]", "[\x86]"}));  // piped bytes are read as any source file
  EXPECT_EQ(ConsoleReadLine(), "after");
  SourcePlace place;
  ASSERT_TRUE(LocateCode(2, place));
  EXPECT_EQ(place.file, "<stdin>");
  // The console lets go of the input on fds[0] before the descriptor is closed.
  ConsoleAttach(nullptr, nullptr);
  close(fds[0]);
}

TEST_F(LoadSourceTest, TypedSourceIsCodePage866Already) {
  // Typed bytes are not decoded by this setting; under it a lone \x86 in a file would be an error.
  SetLoaderSettings({SourceCharset::Utf8});
  for (uint8_t b : std::string("[\x86]\r{A}}\r\x1a\r")) ConsolePushKey(Key{b, 0});
  LoadSource("");
  EXPECT_EQ(Lines(), (Texts{"[\x86]"}));
  // The echo of all the typed lines, byte 26 as ^Z, comes before the error: the source is read to
  // its end before its lines are checked.
  EXPECT_EQ(Shown(), "[\x86]\r\n{A}}\r\n^Z\r\n\r\n" + Cp("Ошибка в строке: ") + "{A}}\r\n");
}

}  // namespace
