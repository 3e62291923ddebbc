// The web page's reader of compiled catalogues, on what msgfmt makes, and the evaluator of
// their plural rules.
#include "machine/catalogue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The empty msgid holds the header, whose Plural-Forms line gives the rule that picks among the
// three forms below. The untranslated and the fuzzy entry are there to be left out: msgfmt by
// default compiles neither.
constexpr const char* kPo = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n"

msgid "no program named"
msgstr "не указана программа"

msgid "%s: cannot open: %s"
msgstr "%s: не удаётся открыть: %s"

msgid "left untranslated"
msgstr ""

#, fuzzy
msgid "still fuzzy"
msgstr "ещё не проверено"

msgid "%lu warning"
msgid_plural "%lu warnings"
msgstr[0] "%lu предупреждение"
msgstr[1] "%lu предупреждения"
msgstr[2] "%lu предупреждений"
)";

// The catalogue as msgfmt compiles it in the given byte order.
std::string Compiled(const char* endianness) {
  // mkdtemp writes the name it made over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/zirko-catalogue-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before msgfmt reads it.
  std::ofstream(dir / "ru.po") << kPo;
  std::string command = std::string(ZIRKO_MSGFMT) + " --endianness=" + endianness + " -o " + (dir / "ru.mo").string() +
                        " " + (dir / "ru.po").string();
  // An ASSERT cannot stand in a function that returns a value. When msgfmt writes no file, the
  // read below yields an empty string and the caller's checks fail as well.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(dir / "ru.mo", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(file), {});
  std::filesystem::remove_all(dir);
  return bytes;
}

TEST(Catalogue, FindsWhatMsgfmtCompiledInEitherByteOrder) {
  for (const char* endianness : {"little", "big"}) {
    SCOPED_TRACE(endianness);
    Catalogue catalogue(Compiled(endianness));
    ASSERT_NE(catalogue.Find("no program named"), nullptr);
    EXPECT_STREQ(catalogue.Find("no program named"), "не указана программа");
    EXPECT_STREQ(catalogue.Find("%s: cannot open: %s"), "%s: не удаётся открыть: %s");
    // What the catalogue lacks, leaves empty or holds fuzzy stays English.
    for (const char* missing : {"no program", "no program named!", "left untranslated", "still fuzzy", "%lu warning"})
      EXPECT_EQ(catalogue.Find(missing), nullptr) << missing;
    // The last digit alone does not decide: 11 and 111 end in 1 but leave 11 modulo 100, so they
    // take the third form, while 21 and 1001 take the first. 12 likewise differs from 22.
    const struct {
      unsigned long n;
      const char* form;
    } counts[] = {{0, "%lu предупреждений"},   {1, "%lu предупреждение"},   {2, "%lu предупреждения"},
                  {4, "%lu предупреждения"},   {5, "%lu предупреждений"},   {11, "%lu предупреждений"},
                  {12, "%lu предупреждений"},  {21, "%lu предупреждение"},  {22, "%lu предупреждения"},
                  {111, "%lu предупреждений"}, {1001, "%lu предупреждение"}};
    for (const auto& c : counts) EXPECT_STREQ(catalogue.FindPlural("%lu warning", "%lu warnings", c.n), c.form) << c.n;
    // The plural text is part of the key: a matching singular with one changed letter in the
    // plural finds nothing.
    EXPECT_EQ(catalogue.FindPlural("%lu warning", "%lu warningz", 1), nullptr);
  }
}

TEST(Catalogue, BrokenBytesFindNothing) {
  std::string good = Compiled("little");
  // The last two are cut from a good catalogue, so they begin correctly and the reader has to
  // notice that the rest is gone.
  for (std::string bytes :
       {std::string(), std::string("not a catalogue at all"), good.substr(0, good.size() / 2), good.substr(0, 28)}) {
    Catalogue catalogue(bytes);
    EXPECT_EQ(catalogue.Find("no program named"), nullptr) << bytes.size();
    EXPECT_EQ(catalogue.FindPlural("%lu warning", "%lu warnings", 5), nullptr) << bytes.size();
  }
}

// The operands are chosen so that wrong grouping changes the answer: 16 / 4 / 2 is 2 from the left
// but 8 from the right, and 2 == 2 < 3 is 0 only when < binds tighter than ==. Division and
// remainder by zero give 0 instead of trapping.
TEST(PluralRule, EvaluatesCsGrammar) {
  const struct {
    const char* expression;
    unsigned long n;
    unsigned long value;
  } cases[] = {
      {"n != 1", 1, 0},
      {"n != 1", 0, 1},
      {"0", 7, 0},
      {"n>1", 1, 0},
      {"n>1", 2, 1},
      // ?: groups from the right; a branch not taken is still read.
      {"n==1 ? 0 : n==2 ? 1 : 2", 2, 1},
      {"n==1 ? 0 : n==2 ? 1 : 2", 3, 2},
      {"n ? 5 / n : 9", 0, 9},
      {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 4, 1},
      // Precedence and grouping of the binary operators.
      {"1 + 2 * 3", 0, 7},
      {"n - 1 - 1", 5, 3},
      {"16 / 4 / 2", 0, 2},
      {"17 % 5 * 2", 0, 4},
      {"1 || 0 && 0", 0, 1},
      {"2 == 2 < 3", 0, 0},
      {"1 < 2 == 1", 0, 1},
      {"!n", 0, 1},
      {"!!n + 1", 3, 2},
      {"n % 0 + 3 / 0", 4, 0},
      {" ( ( n ) ) ", 6, 6},
  };
  // A refused expression gives nullopt, which equals no number, so it fails even where 0 is
  // expected.
  for (const auto& c : cases) EXPECT_EQ(PluralIndex(c.expression, c.n), c.value) << c.expression << " n=" << c.n;
}

TEST(PluralRule, RussianRuleOverManyCounts) {
  const char* rule = "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
  for (unsigned long n = 0; n < 300; ++n) {
    // The compiler evaluates the same rule here, as the reference for PluralIndex; 300 counts pass
    // three times through the remainders modulo 100.
    unsigned long form = n % 10 == 1 && n % 100 != 11                                    ? 0
                         : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                                         : 2;
    EXPECT_EQ(PluralIndex(rule, n), form) << n;
  }
}

// A valid beginning is not enough: "n)" and "n 1" are refused for what follows the n. The result
// is nullopt, distinct from form 0.
TEST(PluralRule, MalformedRulesAreRefused) {
  for (const char* expression : {"", "n +", "(n", "n)", "n ? 1", "x", "n 1", "n == = 1", "n & 1", "-1"})
    EXPECT_EQ(PluralIndex(expression, 1), std::nullopt) << expression;
}

}  // namespace
