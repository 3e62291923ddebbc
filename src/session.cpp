#include "session.h"

#include <string>
#include <string_view>
#include <vector>

#include "image/code_image.h"
#include "image/source_map.h"
#include "interp/data_cells.h"
#include "interp/run_loop.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

void Say(int colour, std::string_view utf8) {
  ConsoleSetColour(colour);
  ConsoleWriteText(Utf8ToCp866(utf8));
}
void SayLine(int colour, std::string_view utf8) {
  Say(colour, utf8);
  ConsoleLineEnd();
}

void ShowBanner() {
  SayLine(12, "    ZIRKO 3.12");
  SayLine(14, "      \\ | /");
  Say(10, "      /");
  Say(14, "\"\"\"");
  SayLine(10, "\\");
  Say(6, "<=");
  Say(10, "+---|");
  Say(11, "@ @");
  SayLine(10, "|");
  Say(6, "<=");
  Say(10, "\\___/\\");
  Say(14, "m");
  SayLine(10, "/");
  SayLine(14, "   L L");
}

// How much of a name given on the command line is kept: its first 64 characters when it is
// UTF-8 (each is one code page 866 byte to the system), else its first 64 bytes.
size_t KeptLength(const std::string& name, bool& characters) {
  size_t i = 0, end = 0;
  int kept = 0;
  char32_t c;
  characters = false;
  while (i < name.size()) {
    int n = DecodeUtf8(name, i, c);
    if (n < 0) {
      characters = false;
      return size_t(kSourceNameMax);
    }
    characters = characters || n > 1;
    if (++kept == kSourceNameMax) end = i;
  }
  return kept > kSourceNameMax ? end : name.size();
}

// The name as the file system spells it, cut to 64 bytes of code page 866 (a typed name is
// code page 866). A longer name is cut and stderr says so: the file opened is not the one named.
std::string KeptName(std::string name, bool typed) {
  bool characters = false;
  size_t keep = typed ? size_t(kSourceNameMax) : KeptLength(name, characters);
  bool cut = name.size() > keep;
  if (cut) name.resize(keep);
  if (typed) name = Cp866ToUtf8(name);
  if (cut)
    Diagnostic(Format(
        characters ? TranslatedPlural("the source name is longer than %d character; cut to '%s'",
                                      "the source name is longer than %d characters; cut to '%s'", kSourceNameMax)
                   : TranslatedPlural("the source name is longer than %d byte; cut to '%s'",
                                      "the source name is longer than %d bytes; cut to '%s'", kSourceNameMax),
        int(kSourceNameMax), name.c_str()));
  return name;
}

}  // namespace

void CloseImage() {
  SetCodeByte(++CodeLen, kLineFeed);
  SetCodeByte(++CodeLen, kEndMark);
}

namespace {

// A "<" after an odd number of apostrophes on its line stands in a quoted run ('<'): the
// resolver gives it an entry, but it is a byte of an expression, no jump's or call's reference.
bool InQuotedRun(CodePos site) {
  bool inside = false;
  for (CodePos p = site - 1; p >= 1 && CodeByte(p) != kLineFeed; --p) inside ^= CodeByte(p) == '\'';
  return inside;
}

}  // namespace

// A jump or call whose reference no label answers does nothing at run time: --check names
// each such reference, without failing.
std::vector<CodePos> Unanswered() {
  std::vector<CodePos> sites;
  ResolveLabels(&sites);
  std::erase_if(sites, InQuotedRun);
  return sites;
}

void WarnUnanswered() {
  for (CodePos site : Unanswered()) {
    SourcePlace place;
    SourceProblem problem{{}, 0, true, {}, {}, {}};
    if (LocateCode(site, place)) {
      problem.file = place.file;
      problem.line = place.line;
    }
    std::string rest = CodeSlice(site + 1, kTextMax);
    size_t close = rest.find_first_of(">\n");
    if (close != std::string::npos && rest[close] == '>')
      problem.what = Format(_("no label answers <%s>"), Cp866ToUtf8(rest.substr(0, close)).c_str());
    else
      problem.what = _("no '>' closes this '<' on its line, and no label answers it");
    Diagnostic(problem);
  }
}

namespace {

// A run-time error's stderr lines name the statement's file, line and text.
void DescribeStatement(CodePos at, SourceProblem& problem) {
  problem.text = StatementText(at);
  SourcePlace place;
  if (at > 0 && LocateCode(at, place)) {
    problem.file = place.file;
    problem.line = place.line;
  }
}

}  // namespace

std::string SourceName;

void InstallSession() { DescribeStatementAt = DescribeStatement; }

void ResetSession() { SourceName.clear(); }

void LoadAndRun(const std::string& name, const SessionSteps& steps) {
  StartCodeImage();
  if (!steps.check) {
    ConsoleClear();
    ConsoleSetColour(12);
  }
  if (!steps.check) ShowBanner();

  if (!name.empty()) {
    SourceName = KeptName(name, false);
  } else {
    SayLine(15, "Введите имя файла");
    ConsoleSetColour(11);
    SourceName = KeptName(ConsoleReadLine(), true);
  }

  if (steps.named) steps.named(SourceName);
  if (!steps.check) Say(14, "Обработка...");
  // A program typed at the keyboard: its echo starts on a line of its own, and a hint off
  // the screen says how to end it.
  bool typing = SourceName.empty() && ConsoleTextIsTyped();
  if (typing) {
    if (!steps.check) ConsoleLineEnd();
    ConsoleHint(std::string("zirko: ") + _("type the program; Ctrl+Z and Enter, or Ctrl+D on an empty line, end it"));
  }
  const bool loaded = LoadSource(SourceName);
  if (typing) ConsoleHint({});

  if (steps.check) {
    CloseImage();
    if (loaded)
      WarnUnanswered();
    else if (!Unanswered().empty())  // lines refused are missing, and labels on them with them
      Diagnostic(_("references to labels are checked once the source loads without errors"));
    EndProcess(loaded ? 0 : 1);
  }
  if (!loaded) {
    SayLine(10, "Были ошибки. Интерпретация невозможна");
    WaitForEnter();
    EndProcess(0);
  }

  CloseImage();
  ResolveLabels();
  if (steps.beforeRun) steps.beforeRun();
  Say(12, "[");
  Say(11, "ок");
  SayLine(12, "]");
  ConsoleSetColour(10);
  RunProgram();
}
