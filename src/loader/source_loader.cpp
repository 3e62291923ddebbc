#include "loader/source_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "image/code_image.h"
#include "image/source_map.h"
#include "loader/macro_table.h"
#include "loader/text_file.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/dos_names.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

// The statement shapes: a line fits a row when the row's characters occur in it in order,
// each at its first occurrence after the previous one, the last on the line's last byte.
constexpr std::string_view SyntaxPatterns[18] = {
    "$()()", "DEFINE=''", "USES'.'", "PROGRAM", "{}",      "={}=",  "[]",  "P()",   "**",
    "#<>",   "#()<>",     "*<>",     "*()<>",   "*()[]<>", "*[]<>", "?[]", "~()()", "M()",
};

constexpr uint8_t kLeftBracket = '[';
constexpr uint8_t kRightBracket = ']';
constexpr uint8_t kReferenceStart = '<';

LoaderSettings settings;

// State of one whole load, shared by the nested activations of LoadSource.
struct LoadState {
  int depth = 0;                     // files being read now
  dev_t device[kIncludeDepthMax]{};  // their identities, outermost first
  ino_t inode[kIncludeDepthMax]{};
  bool failed = false;          // an error was reported: LoadSource's answer
  bool codeFull = false;        // a line was refused for want of room
  bool outsideBrackets = true;  // the resolver's bracket flag at the image's end
  int references = 0;           // '<' bytes outside brackets in the image
  int placeFile = -1;           // where the line being handled came from
  std::string placeName;
  int placeLine = 0;
} Load;

struct Utf8Scan {
  size_t multiByte = 0;  // well-formed characters of more than one byte
  size_t malformed = 0;  // places where no character decodes
  size_t firstMalformed = std::string::npos;
};
Utf8Scan ScanUtf8(std::string_view s) {
  Utf8Scan scan;
  size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    int n = DecodeUtf8(s, i, c);
    if (n < 0) {
      if (scan.malformed++ == 0) scan.firstMalformed = i;
      ++i;
    } else if (n > 1) {
      ++scan.multiByte;
    }
  }
  return scan;
}

// A file name for the console: file-system names are UTF-8, the console speaks CP866.
std::string ShownName(const std::string& name) { return ScanUtf8(name).malformed == 0 ? Utf8ToCp866(name) : name; }

// A loader message: written to the console part by part, and kept as the console shows it
// for the stderr line.
class ConsoleMessage {
 public:
  ConsoleMessage() { ConsoleLineEnd(); }
  // `cp866` in the colour given, or in the current one for -1.
  ConsoleMessage& Part(std::string_view cp866, int colour = -1) {
    if (colour >= 0) ConsoleSetColour(colour);
    ConsoleWriteText(cp866);
    shown_ += Cp866ToUtf8(cp866);
    return *this;
  }
  // Ends the console's line, fails the load and names the problem on stderr, at the line
  // being read; `text` is the source line it is about (CP866), if any.
  void Report(std::string_view what, const std::string& text = {}) {
    ConsoleLineEnd();
    Load.failed = true;
    SourceProblem problem{{}, 0, false, std::string(what), Cp866ToUtf8(text), shown_};
    if (Load.placeFile >= 0) {
      problem.file = Load.placeName;
      problem.line = Load.placeLine;
    }
    Diagnostic(problem);
  }

 private:
  std::string shown_;
};

// A warning on stderr at the given line of the file being read.
void Warn(int line, const std::string& what) {
  Diagnostic(SourceProblem{Load.placeFile >= 0 ? Load.placeName : std::string(), line, true, what, {}, {}});
}

void ReportLine(const std::string& line, std::string_view why) {
  ConsoleMessage().Part(Utf8ToCp866("Ошибка в строке: "), 12).Part(line, 11).Report(why, line);
}

// Names in USES lines are taken from the current directory, not from the including file's:
// when that one lies elsewhere, stderr says where the name was looked for, and whether the
// file is there beside the including file.
std::string WhereLookedFor(const std::string& name, int err) {
  const std::string& including = Load.placeName;
  size_t slash = including.rfind('/');
  if (Load.depth == 0 || err != ENOENT || name.empty() || name[0] == '/' || slash == std::string::npos) return {};
  char cwd[4096];
  std::string where = Format(_("; looked for in the current directory, %s"), getcwd(cwd, sizeof cwd) ? cwd : ".");
  std::string dir = slash == 0 ? "/" : including.substr(0, slash);
  struct stat st;
  if (stat((dir + "/" + name).c_str(), &st) == 0)
    where += Format(_("; it is beside %s: run in that directory (-C %s)"), including.c_str(), dir.c_str());
  return where;
}

// `name` as written, `path` as looked for.
void ReportNotFound(const std::string& name, const std::string& path, int err) {
  ConsoleMessage()
      .Part(Utf8ToCp866("Ошибка: Не найден фаил "))
      .Part(ShownName(name), 13)
      .Report(Format(_("cannot open '%s': %s"), name.c_str(), std::strerror(err)) + WhereLookedFor(path, err));
}

// A file that is not loaded for another reason than being missing; why names it with %s.
void ReportFile(std::string_view what, const std::string& name, const std::string& why) {
  ConsoleMessage()
      .Part(Utf8ToCp866(what), 12)
      .Part(ShownName(name), 13)
      .Report(Format(why.c_str(), ("'" + name + "'").c_str()));
}

// A fault of the line being read, named by file and line number.
void ReportPlace(std::string_view what, std::string_view why) {
  ConsoleMessage message;
  message.Part(Utf8ToCp866(what), 12);
  if (Load.placeFile >= 0)
    message.Part(Utf8ToCp866(", строка ")).Part(ShownName(Load.placeName) + ":" + std::to_string(Load.placeLine), 13);
  message.Report(why);
}

// The kept part of a UTF-8 line in CP866: its first 255 characters; `used` is their byte
// length. False (reported) when one of them is malformed or has no CP866 byte.
bool TranscodeLine(const std::string& raw, std::string& out, size_t& used) {
  size_t i = 0;
  char32_t c;
  while (i < raw.size() && out.size() < size_t(kTextMax)) {
    if (DecodeUtf8(raw, i, c) < 0) {
      ReportPlace("Ошибка: Неверная запись UTF-8", _("malformed UTF-8"));
      return false;
    }
    int b = UnicodeToCp866(c);
    if (b < 0) {
      // Named, since the console cannot show it.
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
      std::string shown;
      AppendUtf8(shown, c);
      ReportPlace("Ошибка: Знак без кода 866",
                  Format(_("a character that code page 866 lacks: '%s' (%s)"), shown.c_str(), code));
      return false;
    }
    out += char(b);
  }
  used = i;
  return true;
}

bool StartsWithKeyword(const std::string& line, std::string_view keyword) {
  return line.size() >= keyword.size() && FoldCase(line.substr(0, keyword.size())) == keyword;
}

}  // namespace

// DEFINE NAME='VALUE' (or NAME = 'VALUE'); false when a part is missing.
bool ParseDefine(const std::string& line, std::string& name, std::string& value) {
  size_t at = line.find(' ');
  if (at == std::string::npos) return false;
  at = line.find_first_not_of(' ', at);
  if (at == std::string::npos) return false;
  size_t end = line.find_first_of(" =", at);
  if (end == std::string::npos) return false;
  name = line.substr(at, end - at);
  size_t open = line.find('\'', end);
  if (open == std::string::npos) return false;
  size_t close = line.find('\'', open + 1);
  if (close == std::string::npos) return false;
  value = line.substr(open + 1, close - open - 1);
  return true;
}

// USES 'NAME'; false when a part is missing.
bool ParseUses(const std::string& line, std::string& name) {
  size_t at = line.find(' ');
  if (at == std::string::npos) return false;
  at = line.find_first_not_of(" '", at);
  if (at == std::string::npos) return false;
  size_t end = line.find('\'', at);
  if (end == std::string::npos) return false;
  name = line.substr(at, end - at);
  return true;
}

namespace {

// A macro replaces its name anywhere in a line, also inside a keyword: where that spoils the
// line, a warning names the macro, since the console shows only the line it made.
void WarnChangedByMacro(const std::string& written, const std::string& line, const MacroEntry& macro) {
  const std::string name = Cp866ToUtf8(macro.Name), value = Cp866ToUtf8(macro.Value);
  if (FoldCase(written) == "PROGRAM")
    Warn(Load.placeLine, Format(_("the macro %s='%s' changes the start line %s into '%s'"), name.c_str(), value.c_str(),
                                written.c_str(), Cp866ToUtf8(line).c_str()));
  else if (StartsWithKeyword(line, "DEFINE") || StartsWithKeyword(line, "USES"))
    Warn(Load.placeLine, Format(_("the macro %s='%s' makes the line begin with a directive's keyword; macros are "
                                  "applied after the directives are read, so the line is taken as a statement"),
                                name.c_str(), value.c_str()));
  else if (!line.empty() && !MatchesSyntax(line) && MatchesSyntax(written))
    Warn(Load.placeLine,
         Format(_("the macro %s='%s' changes the line so that it fits no statement shape; as written it fits: %s"),
                name.c_str(), value.c_str(), Cp866ToUtf8(written).c_str()));
}

bool IsLetter(uint8_t b) { return FoldByte(b) != b || (b >= 'A' && b <= 'Z') || (b >= 128 && b <= 159) || b == 240; }

// In an expression a letter is an operator (S, P, p, G, g) or nothing at all: a word there is
// most often a macro the file does not define, or hexadecimal digits in lower case, which end
// a based literal. The first such word of a statement gets a warning.
void WarnSkippedLetters(const std::string& line) {
  if (std::string_view("$P#*?~M").find(char(FoldByte(uint8_t(line[0])))) == std::string_view::npos) return;
  bool inExpression = false, afterLiteral = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const uint8_t b = uint8_t(line[i]);
    if (!inExpression) {
      if (b == '(' || b == '[') inExpression = true;
      if (b == '<') i = std::min(line.find('>', i), line.size());  // a label's name
      continue;
    }
    if (b == ')' || b == ']') {
      inExpression = false;
    } else if (b == '\'') {
      i = line.find('\'', i + 1);
      if (i == std::string::npos) return;
    } else if (b == '~' && i + 1 < line.size() && line[i + 1] != ')' && line[i + 1] != ']') {
      i += 1;  // the base letter
      while (i + 1 < line.size() && std::isxdigit(uint8_t(line[i + 1])) && !std::islower(uint8_t(line[i + 1]))) ++i;
      afterLiteral = true;
      continue;
    } else if (IsLetter(b)) {
      size_t end = i;
      bool skipped = false;
      for (; end < line.size() && IsLetter(uint8_t(line[end])); ++end)
        skipped = skipped || std::string_view("SPpGg").find(line[end]) == std::string_view::npos;
      if (skipped) {
        const std::string word = Cp866ToUtf8(line.substr(i, end - i));
        Warn(Load.placeLine,
             Format(afterLiteral ? _("'%s' ends the number before it: hexadecimal digits are 0-9 and A-F in upper case")
                                 : _("'%s' is no macro of this file: in an expression letters do nothing, "
                                     "but S, P, p, G and g are operators"),
                    word.c_str()));
        return;
      }
      i = end - 1;
    }
    afterLiteral = false;
  }
}

bool LoadFile(const std::string& name, const std::string& path);

void HandleLine(std::string line, MacroTable& table) {
  if (StartsWithKeyword(line, "DEFINE")) {
    std::string name, value;
    if (ParseDefine(line, name, value))
      AddMacro(name, value, table);
    else
      ReportLine(line, _("malformed DEFINE directive"));
    return;
  }
  if (StartsWithKeyword(line, "USES")) {
    std::string name;
    if (ParseUses(line, name))
      LoadFile(Cp866ToUtf8(name), DosFilePath(name));  // named as a DOS program names a file
    else
      ReportLine(line, _("malformed USES directive"));
    return;
  }
  if (line.empty()) return;
  const std::string written = line;
  const MacroEntry* changer = nullptr;  // the first macro that changed the line
  if (line[0] != kLeftBracket) {        // print lines keep their text as written
    for (int e = 1; e <= kMacroEntries && !table.Entry[e].Name.empty(); ++e) {
      std::string expanded = SubstituteMacros(line, table.Entry[e].Name, table.Entry[e].Value);
      if (!changer && expanded != line) changer = &table.Entry[e];
      line = std::move(expanded);
    }
  }
  if (changer) WarnChangedByMacro(written, line, *changer);
  if (line.empty()) return;
  if (MatchesSyntax(line)) {
    WarnSkippedLetters(line);
    AppendLine(line);
  } else {
    ReportLine(line, _("the line fits no statement shape"));
  }
}

// Reads the bytes appended to the image as the label resolver will, to refuse a source with
// more references than the label table holds while the line is still known.
void CountReferences(CodePos from) {
  for (CodePos p = from; p <= CodeLen; ++p) {
    uint8_t b = CodeByte(p);
    if (b == kLeftBracket)
      Load.outsideBrackets = false;
    else if (b == kRightBracket)
      Load.outsideBrackets = true;
    else if (b == kReferenceStart && Load.outsideBrackets && ++Load.references == kLabelMax + 1)
      ReportPlace("Ошибка: Больше " + std::to_string(kLabelMax) + " ссылок на метки",
                  Format(_("more than %d label references"), int(kLabelMax)));
  }
}

void BeginLoad() {
  Load.failed = false;
  Load.codeFull = false;
  Load.outsideBrackets = true;
  Load.references = 0;
  Load.placeFile = -1;
  ResetSourceMap();
  CountReferences(1);  // the driver's leading line feed, or whatever a caller put there
}

// One activation per file: restores the including file's place when the file is done, also
// when a fatal error unwinds through it.
struct FileActivation {
  int savedFile = Load.placeFile;
  std::string savedName = Load.placeName;
  int savedLine = Load.placeLine;
  FileActivation(const TextFile& file, const std::string& name) {
    Load.device[Load.depth] = file.device;
    Load.inode[Load.depth] = file.inode;
    ++Load.depth;
    Load.placeName = name.empty() ? "<stdin>" : name;
    Load.placeFile = SourceMapFile(Load.placeName);
    Load.placeLine = 0;
  }
  ~FileActivation() {
    --Load.depth;
    Load.placeFile = savedFile;
    Load.placeName = savedName;
    Load.placeLine = savedLine;
  }
  FileActivation(const FileActivation&) = delete;
  FileActivation& operator=(const FileActivation&) = delete;
};

// The text with its comments blanked out, every byte in its place: the character set is
// judged on what the loader keeps. (No UTF-8 sequence holds a ';' or a line end.)
std::string WithoutComments(const TextFile& file) {
  std::string s = file.text;
  bool comment = false;
  for (char& c : s) {
    if (EndsLine(file, c))
      comment = false;
    else if (c == ';')
      comment = true;
    if (comment) c = ' ';
  }
  return s;
}

bool ReadsAsUtf8(const TextFile& file) {
  if (file.typed) return false;
  switch (settings.charset) {
    case SourceCharset::Cp866: return false;
    case SourceCharset::Utf8: return true;
    case SourceCharset::Auto: break;
  }
  Utf8Scan scan = ScanUtf8(WithoutComments(file));
  // A UTF-8 file with a few stray bytes in it: code page 866 text has far more malformed
  // places than well-formed multi-byte characters.
  if (scan.malformed > 0 && scan.multiByte >= 4 * scan.malformed)
    Warn(TextLineAt(file, scan.firstMalformed),
         _("malformed UTF-8; the file is read as code page 866 (--source-charset=utf-8 reads it as UTF-8)"));
  return scan.malformed == 0 && scan.multiByte > 0;
}

}  // namespace

void SetLoaderSettings(const LoaderSettings& given) { settings = given; }

void ResetLoader() {
  settings = {};
  SetTextOverlay(nullptr);
  Load = LoadState{};
  ResetSourceMap();
}

std::string NormaliseLine(const std::string& line) {
  std::string s = line.substr(0, line.find(';'));
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool MatchesSyntax(const std::string& line) {
  const std::string s = FoldCase(line);
  const int n = int(s.size());
  for (std::string_view row : SyntaxPatterns) {
    int j = 1;
    bool failed = false;
    for (char c : row) {
      if (!failed) {
        while (j > n || s[size_t(j - 1)] != c) {
          if (j < n) {
            ++j;
          } else {
            failed = true;
            break;
          }
        }
      }
      ++j;
    }
    if (!failed && j == n + 1) return true;
  }
  return false;
}

bool AppendLine(const std::string& line) {
  if (Load.codeFull || CodeLen + 1 + CodePos(line.size()) + kClosingBytes > kCodeSize) {
    if (!Load.codeFull)
      ReportPlace("Ошибка: Программа не помещается в " + std::to_string(kCodeSize) + " байт",
                  Format(_("the program does not fit in the %d-byte code image"), int(kCodeSize)));
    Load.codeFull = true;
    Load.failed = true;
    return false;
  }
  CodePos start = CodeLen + 1;
  SetCodeByte(++CodeLen, kLineFeed);
  for (char c : line) SetCodeByte(++CodeLen, uint8_t(c));
  CountReferences(start);
  if (Load.placeFile >= 0) RecordPlace(start, CodeLen, Load.placeFile, Load.placeLine);
  return true;
}

namespace {

// Loads the file at `path`, which messages call `name`.
bool LoadFile(const std::string& name, const std::string& path) {
  MacroTable table;
  ClearMacroTable(table);
  if (Load.depth == 0) BeginLoad();
  if (Load.depth >= kIncludeDepthMax) {
    ReportFile("Ошибка: Слишком глубокое вложение фаилов ", name,
               Format(_("%%s is not loaded: includes nest deeper than %d files"), int(kIncludeDepthMax)));
    return false;
  }
  TextFile file;
  if (!OpenTextFile(path, file)) {
    ReportNotFound(name, path, errno);
    return false;
  }
  for (int d = 0; d < Load.depth; ++d) {
    if (Load.device[d] == file.device && Load.inode[d] == file.inode) {
      ReportFile("Ошибка: Фаил включает сам себя ", name, _("%s includes itself"));
      return false;
    }
  }
  FileActivation activation(file, path);
  size_t strayEnd = 0;
  if (std::string mix = LineEndMix(file, strayEnd); !mix.empty()) Warn(TextLineAt(file, strayEnd), mix);
  const bool utf8 = ReadsAsUtf8(file);
  if (utf8 && file.text.compare(0, 3, "\xEF\xBB\xBF") == 0) file.pos = 3;  // editors' byte-order mark
  while (!TextEnded(file)) {
    std::string raw = ReadTextLine(file);
    ++Load.placeLine;
    // The comment goes before anything looks at the line: what it holds is never an error.
    raw.resize(std::min(raw.size(), raw.find(';')));
    std::string line;
    size_t used = std::min(raw.size(), size_t(kTextMax));
    if (utf8) {
      if (!TranscodeLine(raw, line, used)) continue;
    } else {
      line = raw.substr(0, used);
    }
    if (raw.find_first_not_of(" \t", used) != std::string::npos)
      Warn(Load.placeLine,
           Format(utf8 ? TranslatedPlural("the line is longer than %d character; the rest is ignored",
                                          "the line is longer than %d characters; the rest is ignored", kTextMax)
                       : TranslatedPlural("the line is longer than %d byte; the rest is ignored",
                                          "the line is longer than %d bytes; the rest is ignored", kTextMax),
                  int(kTextMax)));
    HandleLine(NormaliseLine(line), table);
  }
  return !Load.failed;
}

}  // namespace

bool LoadSource(const std::string& name) { return LoadFile(name, name); }
