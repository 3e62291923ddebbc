/*
 * Loads the open documents through the real loader, their unsaved text standing in for the files
 * on disk, and turns what the loader and resolver leave behind into tables of source spans.
 * Analyse empties the tables and has LoadOne fill them document by document: load, index the files
 * read, place the problems, then resolve the labels. The queries search those tables, so they
 * answer from the last Analyse and not from text given to Open since. The loader's hooks, its code
 * image and the current directory are shared by the whole process, so loads must run one at a
 * time.
 */
#include "lsp/workspace.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "image/code_image.h"
#include "image/source_map.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "loader/text_file.h"
#include "lsp/knowledge.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "session.h"

namespace {

// What the loader's hooks see during one load.
const std::map<std::string, std::string>* overlayTexts = nullptr;
std::map<std::string, std::string> loadedNames;  // the loader's name of a file: its path
std::vector<SourceProblem> collected;

// A relative name is taken from the current directory, which LoadOne changes, so the result
// depends on when this is called. The path is tidied as text, without following symbolic links:
// "a/../b" and "b" become one key, a link and its target stay two.
std::string AbsolutePath(const std::string& name) {
  std::filesystem::path p(name);
  if (p.is_relative()) p = std::filesystem::current_path() / p;
  return p.lexically_normal().string();
}

// The name is recorded before the lookup, so files that are not open in the editor are indexed
// too. Documents match by their normalised absolute path, so Open must be given paths in that
// form.
bool FromOverlay(const std::string& name, std::string& text) {
  std::string path = AbsolutePath(name);
  loadedNames[name] = path;
  auto found = overlayTexts->find(path);
  if (found == overlayTexts->end()) return false;
  text = found->second;
  return true;
}

void Collect(const SourceProblem& problem) { collected.push_back(problem); }

// False for plain ASCII as well as for malformed UTF-8. In both cases IndexFile keeps the bytes as
// they are, as code page 866, whose lower half is ASCII.
bool ValidUtf8WithMultiByte(const std::string& text) {
  size_t i = 0;
  char32_t c;
  bool multi = false;
  while (i < text.size()) {
    int n = DecodeUtf8(text, i, c);
    if (n < 0) return false;
    multi = multi || n > 1;
  }
  return multi;
}

std::string WithoutComment(const std::string& line) { return line.substr(0, line.find(';')); }

// Where `folded` (folded already) occurs in the line, folded too.
std::vector<size_t> FoldedFinds(const std::string& line, const std::string& folded) {
  // Offsets found in the folded copy are used on the line itself, so folding must keep one byte
  // for each byte. The search goes on one byte after a hit, so hits may overlap: "AA" in "AAA"
  // gives 0 and 1.
  std::vector<size_t> at;
  if (folded.empty()) return at;
  std::string s = FoldCase(line);
  for (size_t p = s.find(folded); p != std::string::npos; p = s.find(folded, p + 1)) at.push_back(p);
  return at;
}

// The end counts as inside, so a cursor just behind the last character still hits: column 5 with
// length 3 covers cursor columns 5 to 8. The length of `at` plays no part.
bool Inside(const Span& s, const Span& at) {
  return s.path == at.path && s.line == at.line && at.col >= s.col && at.col <= s.col + s.len;
}

bool SamePlace(const Span& a, const Span& b) { return a.path == b.path && a.line == b.line && a.col == b.col; }

}  // namespace

// The tables go together because they refer to one another: a MacroUse holds an index in macros_,
// which would point at another macro if just one of them were rebuilt.
void Workspace::Analyse() {
  problems_.clear();
  lines_.clear();
  expanded_.clear();
  labelUses_.clear();
  macros_.clear();
  macroUses_.clear();
  uses_.clear();
  labels_.clear();
  for (auto& [path, text] : open_) {
    (void)text;
    LoadOne(path);
  }
  // A file that two open documents use is loaded twice and reports its problems twice. The first
  // of equal ones stays, in the order reported.
  for (auto& [path, list] : problems_) {
    std::vector<Problem> unique;
    for (Problem& p : list) {
      bool seen = std::any_of(unique.begin(), unique.end(), [&](const Problem& q) {
        return SamePlace(p.at, q.at) && p.what == q.what && p.warning == q.warning;
      });
      if (!seen) unique.push_back(p);
    }
    list = unique;
  }
}

void Workspace::LoadOne(const std::string& path) {
  const std::string dir = root_.empty() ? std::filesystem::path(path).parent_path().string() : root_;
  // This must come before the load, since relative names and AbsolutePath go by the current
  // directory. If it fails, this load adds nothing to the tables.
  if (chdir(dir.c_str()) != 0) return;
  // Named as from the command line in that directory, so that the messages are --check's.
  std::string name = path;
  // With the directory /w, /w/a/b is loaded as a/b. The slash in the comparison keeps /work/b from
  // matching, and a file outside the directory keeps its absolute path.
  if (path.compare(0, dir.size() + 1, dir + "/") == 0) name = path.substr(dir.size() + 1);

  overlayTexts = &open_;
  loadedNames.clear();
  collected.clear();
  SetTextOverlay(FromOverlay);
  SetProblemSink(Collect);
  StartCodeImage();
  Failure failure;
  bool loaded = false;
  if (!ProtectedCall(
          [&] {
            loaded = LoadSource(name);
            CloseImage();
            if (loaded) WarnUnanswered();
          },
          failure, nullptr))
    collected.push_back(SourceProblem{MainSourceFile(), 0, false, failure.what, {}, {}});
  SetProblemSink(nullptr);

  std::set<std::string> files;
  for (auto& [loaderName, file] : loadedNames) files.insert(file);
  // Indexing comes before the problems are placed, because LineText reads lines_. A file indexed
  // by an earlier load is passed over; a second time would double its macros and labels.
  for (const std::string& file : files)
    if (!lines_.count(file)) IndexFile(file);

  for (const SourceProblem& sp : collected) {
    Problem p;
    p.at.path = sp.file.empty() ? path : AbsolutePath(sp.file);
    p.at.line = std::max(sp.line, 1);
    p.warning = sp.warning;
    p.what = sp.what;
    p.original = sp.original;
    std::string text = WithoutComment(LineText(p.at.path, p.at.line));
    // By default the problem covers the statement without its outer blanks and comment: "  ABC ;
    // x" gives column 2, length 3. A blank line leaves column and length at 0.
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first != std::string::npos) {
      p.at.col = int(first);
      p.at.len = int(last - first + 1);
    }
    // A reference no label answers: the reference itself.
    if (size_t open = sp.what.find('<'); sp.warning && open != std::string::npos) {
      // The message is taken from its first '<' to its end and looked for in the line, in the
      // line's code page. If it is not there, as when a macro supplied it, the whole statement
      // stays marked.
      std::vector<size_t> at = FoldedFinds(text, FoldCase(Utf8ToCp866(sp.what.substr(open))));
      if (!at.empty()) {
        p.at.col = int(at[0]);
        p.at.len = int(Utf8ToCp866(sp.what.substr(open)).size());
      }
    }
    problems_[p.at.path].push_back(p);
  }
  for (const std::string& file : files) problems_[file];  // published, empty or not

  // The stored lines, as the run would read them.
  auto pathOf = [](const std::string& loaderName) {
    auto found = loadedNames.find(loaderName);
    return found == loadedNames.end() ? AbsolutePath(loaderName) : found->second;
  };
  // A stored statement begins after a line feed byte; positions with no source place are skipped.
  // When several loads store the same source line, the text of the last one stays.
  for (CodePos p = 1; p < CodeLen; ++p) {
    SourcePlace place;
    if (CodeByte(p) == kLineFeed && LocateCode(p + 1, place))
      expanded_[{pathOf(place.file), place.line}] = StatementText(p + 1);
  }

  // Every reference, answered or not, with where the resolver sends it.
  std::vector<CodePos> unanswered;
  ResolveLabels(&unanswered);
  std::vector<std::pair<CodePos, CodePos>> sites;
  for (int r = 1; r <= LabelCount; ++r)
    if (Labels[r].Site) sites.push_back({Labels[r].Site, Labels[r].Target});
  for (CodePos site : unanswered) sites.push_back({site, 0});
  // Sorting by code position brings the references of one source line together from left to right,
  // which the count k below relies on. Target 0 marks an unanswered one.
  std::sort(sites.begin(), sites.end());
  std::string lastLine;
  int k = 0;
  for (auto [site, target] : sites) {
    SourcePlace place;
    if (!LocateCode(site, place)) continue;
    LabelUse use;
    use.at.path = pathOf(place.file);
    use.at.line = place.line;
    std::string lineKey = use.at.path + ":" + std::to_string(use.at.line);
    k = lineKey == lastLine ? k + 1 : 0;
    lastLine = lineKey;
    // The name comes from the stored code, where macros are already replaced, and not from the
    // source line. It stays empty if the line ends before a '>'.
    std::string rest = CodeSlice(site + 1, kTextMax);
    size_t close = rest.find_first_of(">\n");
    std::string name = close != std::string::npos && rest[close] == '>' ? rest.substr(0, close) : std::string();
    use.key = FoldCase(name);
    // The k-th '<' outside brackets of the source line is this one.
    std::string text = WithoutComment(LineText(use.at.path, use.at.line));
    bool outside = true;
    int seen = 0;
    // In "[<X>] <A>" the first '<' is in brackets and not counted, so k = 0 finds the second,
    // giving column 7, length 1. If a macro supplied the '<' and the source has too few, column
    // and length stay 0.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '[') outside = false;
      if (text[i] == ']') outside = true;
      if (outside && text[i] == '<' && seen++ == k) {
        use.at.col = int(i + 1);
        size_t end = text.find('>', i + 1);
        use.at.len = int((end == std::string::npos ? text.size() : end) - i - 1);
        break;
      }
    }
    // The label's line is that of the byte before the target. If the braces stand there more than
    // once, the last are taken: "={END}=" gives column 2, length 3. Without a match the reference
    // is still answered, with column and length 0.
    if (target && LocateCode(target - 1, place)) {
      use.answered = true;
      use.target.path = pathOf(place.file);
      use.target.line = place.line;
      std::vector<size_t> at = FoldedFinds(LineText(use.target.path, use.target.line), "{" + use.key + "}");
      if (!at.empty()) {
        use.target.col = int(at.back() + 1);
        use.target.len = int(use.key.size());
      }
    }
    // A file reached from several open documents yields the same reference again; the answer of
    // the first load is kept.
    bool known =
        std::any_of(labelUses_.begin(), labelUses_.end(), [&](const LabelUse& u) { return SamePlace(u.at, use.at); });
    if (!known) labelUses_.push_back(use);
  }
}

void Workspace::IndexFile(const std::string& path) {
  // The entry is made before the file is opened, so an unreadable file counts as indexed, with no
  // lines.
  std::vector<std::string>& lines = lines_[path];
  TextFile file;
  if (!OpenTextFile(path, file)) return;
  const bool utf8 = ValidUtf8WithMultiByte(file.text);
  if (utf8 && file.text.compare(0, 3, "\xEF\xBB\xBF") == 0) file.pos = 3;
  while (!TextEnded(file)) {
    std::string raw = ReadTextLine(file);
    lines.push_back(utf8 ? Utf8ToCp866(raw) : raw);
  }

  std::vector<int> active;  // this file's macros so far
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = int(i + 1);
    std::string text = WithoutComment(lines[i]);
    std::string norm = NormaliseLine(text);
    std::string folded = FoldCase(norm);
    std::string name, value;
    if (folded.compare(0, 6, "DEFINE") == 0) {
      if (!ParseDefine(norm, name, value)) continue;
      // Columns must be those of the source, not of the normalised line, so the name is looked for
      // again, past the keyword: in "DEFINE DEF = 'x'" that finds column 7 and not the DEF in
      // DEFINE.
      size_t at = text.find(name, FoldCase(text).find("DEFINE") + 6);
      MacroDef def{{path, line, int(at), int(name.size())}, FoldCase(name).substr(0, kMacroCut), name, value};
      macros_.push_back(def);
      // A new definition of the same key takes over from this line on. The old one stays in
      // macros_, so the uses above still point to it.
      std::erase_if(active, [&](int m) { return macros_[size_t(m)].key == def.key; });
      active.push_back(int(macros_.size() - 1));
      // Longest key first, so that a longer macro claims its text before a shorter one inside it.
      // With AB and A, the line "AB A" gives AB at 0 and A at 3; the A at 0 is already taken.
      std::stable_sort(active.begin(), active.end(),
                       [&](int a, int b) { return macros_[size_t(a)].key.size() > macros_[size_t(b)].key.size(); });
      continue;
    }
    if (folded.compare(0, 4, "USES") == 0) {
      if (ParseUses(norm, name)) {
        size_t at = text.find(name, FoldCase(text).find("USES") + 4);
        // The target is made absolute here, while the current directory is still the one LoadOne
        // chose.
        uses_.push_back({{path, line, int(at), int(name.size())}, AbsolutePath(Cp866ToUtf8(name))});
      }
      continue;
    }
    if (norm.empty()) continue;
    if (norm[0] != '[') {
      std::vector<bool> taken(text.size());
      for (int m : active) {
        const MacroDef& def = macros_[size_t(m)];
        for (size_t at : FoldedFinds(text, def.key)) {
          if (std::any_of(taken.begin() + long(at), taken.begin() + long(at + def.key.size()),
                          [](bool t) { return t; }))
            continue;
          std::fill(taken.begin() + long(at), taken.begin() + long(at + def.key.size()), true);
          macroUses_.push_back({{path, line, int(at), int(def.key.size())}, m});
        }
      }
    }
    // Label lines, {NAME} and ={NAME}=, make the outline.
    std::string inner = norm;
    if (inner.size() > 2 && inner.front() == '=' && inner.back() == '=') inner = inner.substr(1, inner.size() - 2);
    if (inner.size() > 2 && inner.front() == '{' && inner.back() == '}') {
      std::string label = inner.substr(1, inner.size() - 2);
      size_t at = text.find("{" + label + "}");
      if (!labels_.empty() && labels_.back().at.path == path) {
        labels_.back().lastLine = line - 1;
        labels_.back().lastLen = int(lines[i - 1].size());
      }
      labels_.push_back(
          {label, false, {path, line, int(at + 1), int(label.size())}, int(lines.size()), int(lines.back().size())});
    }
  }
}

// An unknown file or a line outside it gives an empty string, which callers treat as a blank line.
std::string Workspace::LineText(const std::string& path, int line) const {
  auto found = lines_.find(path);
  if (found == lines_.end() || line < 1 || line > int(found->second.size())) return {};
  return found->second[size_t(line - 1)];
}

std::string Workspace::ExpandedLine(const std::string& path, int line) const {
  auto found = expanded_.find({path, line});
  return found == expanded_.end() ? std::string() : found->second;
}

// The result is an index in macros_, so 0 is a valid answer and callers must test for -1.
// Definitions are tried before uses.
int Workspace::MacroAt(const Span& at) const {
  for (size_t m = 0; m < macros_.size(); ++m)
    if (Inside(macros_[m].at, at)) return int(m);
  for (const MacroUse& use : macroUses_)
    if (Inside(use.at, at)) return use.def;
  return -1;
}

// The pointer goes into labelUses_ and is valid until the next Analyse.
const Workspace::LabelUse* Workspace::LabelAt(const Span& at) const {
  for (const LabelUse& use : labelUses_)
    if (Inside(use.at, at)) return &use;
  return nullptr;
}

// The label at the place, a reference's or one in braces, as the place of its name in braces.
bool Workspace::LabelTargetAt(const Span& at, Span& target) const {
  // A reference at the place decides alone, even an unanswered one. Next come braces that some
  // reference reaches, which may stand within a longer line, and last the label lines, which also
  // hold labels nothing refers to.
  if (const LabelUse* use = LabelAt(at)) {
    target = use->target;
    return use->answered;
  }
  for (const LabelUse& use : labelUses_)
    if (use.answered && Inside(use.target, at)) {
      target = use.target;
      return true;
    }
  for (const OutlineEntry& label : labels_)
    if (Inside(label.at, at)) {
      target = label.at;
      return true;
    }
  return false;
}

bool Workspace::Definition(const Span& at, Span& found) const {
  for (const UsesLine& uses : uses_)
    if (Inside(uses.at, at)) {
      // A USES name leads to the start of the file it names, whether or not that file could be
      // read.
      found = {uses.target, 1, 0, 0};
      return true;
    }
  if (int m = MacroAt(at); m >= 0) {
    found = macros_[size_t(m)].at;
    return true;
  }
  if (const LabelUse* use = LabelAt(at)) {
    found = use->target;
    return use->answered;
  }
  return false;
}

// Macro uses are matched by definition index and label references by target place, not by name. So
// a redefined macro, or two labels of one name, keep their references apart.
std::vector<Span> Workspace::References(const Span& at, bool declaration) const {
  std::vector<Span> out;
  if (int m = MacroAt(at); m >= 0) {
    if (declaration) out.push_back(macros_[size_t(m)].at);
    for (const MacroUse& use : macroUses_)
      if (use.def == m) out.push_back(use.at);
    return out;
  }
  Span target;
  if (!LabelTargetAt(at, target)) return out;
  if (declaration) out.push_back(target);
  for (const LabelUse& use : labelUses_)
    if (use.answered && SamePlace(use.target, target)) out.push_back(use.at);
  return out;
}

std::string Workspace::Hover(const Span& at, Span& range) const {
  if (int m = MacroAt(at); m >= 0) {
    const MacroDef& def = macros_[size_t(m)];
    for (const MacroUse& use : macroUses_)
      if (Inside(use.at, at)) range = use.at;
    if (Inside(def.at, at)) range = def.at;
    std::string text = Format(_("macro `%s` = `'%s'`"), Cp866ToUtf8(def.name).c_str(), Cp866ToUtf8(def.value).c_str());
    std::string expanded = ExpandedLine(at.path, at.line);
    if (!expanded.empty()) text += "\n\n" + Format(_("this line reads `%s`"), expanded.c_str());
    return text;
  }
  if (const LabelUse* use = LabelAt(at)) {
    range = use->at;
    if (!use->answered) return _("no label answers this reference: the jump or call does nothing");
    // The name is cut from the label's own line, so it shows the spelling there and not the folded
    // key.
    std::string name = Cp866ToUtf8(
        LineText(use->target.path, use->target.line).substr(size_t(use->target.col), size_t(use->target.len)));
    return Format(_("label `{%s}`, %s:%d"), name.c_str(),
                  std::filesystem::path(use->target.path).filename().string().c_str(), use->target.line);
  }
  return DescribeAt(WithoutComment(LineText(at.path, at.line)), ExpandedLine(at.path, at.line), at, range);
}

std::vector<Completion> Workspace::Complete(const Span& at) const {
  std::vector<Completion> out;
  std::string before = LineText(at.path, at.line).substr(0, size_t(at.col));
  // Labels are offered while the last '<' before the cursor is unclosed: after "<A> <B" they are,
  // after "<A> " they are not. They come from all loaded files, the set merging equal names,
  // whereas macros must be defined above in the same file.
  size_t open = before.rfind('<');
  if (open != std::string::npos && before.find('>', open) == std::string::npos) {
    std::set<std::string> names;
    for (const OutlineEntry& label : labels_) names.insert(Cp866ToUtf8(label.name));
    for (const std::string& name : names) out.push_back({name, 3, _("label"), {}});
    return out;
  }
  if (ServiceContext(before)) return ServiceCompletions();
  for (const MacroDef& def : macros_)
    if (def.at.path == at.path && def.at.line < at.line)
      out.push_back({Cp866ToUtf8(def.name), 21, "'" + Cp866ToUtf8(def.value) + "'", {}});
  return out;
}

std::vector<OutlineEntry> Workspace::Outline(const std::string& path) const {
  std::vector<OutlineEntry> out;
  for (const OutlineEntry& label : labels_)
    if (label.at.path == path) out.push_back(label);
  for (const MacroDef& def : macros_)
    if (def.at.path == path)
      out.push_back({def.name, true, def.at, def.at.line, int(LineText(path, def.at.line).size())});
  return out;
}

// The checks all come before `edits` is filled, so a refusal leaves it empty with the reason in
// `why`.
bool Workspace::Rename(const Span& at, const std::string& name, std::vector<Span>& edits, std::string& why) const {
  const std::string cp866 = Utf8ToCp866(name);
  const std::string key = FoldCase(cp866);
  edits.clear();
  if (int m = MacroAt(at); m >= 0) {
    const MacroDef& def = macros_[size_t(m)];
    if (cp866.empty() || cp866.size() > size_t(kMacroCut) || cp866.find_first_of(" \t=';") != std::string::npos) {
      why = Format(_("a macro name has 1 to %d characters, none of them a blank, = ' or ;"), int(kMacroCut));
      return false;
    }
    // Macros are found anywhere within a line, so a name that contains another macro's key, or is
    // contained in it, is refused: AB cannot be chosen beside ABC. Definitions of the renamed
    // macro's own key are passed over.
    for (const MacroDef& other : macros_)
      if (other.at.path == def.at.path && other.key != def.key &&
          (other.key.find(key) != std::string::npos || key.find(other.key) != std::string::npos)) {
        why = Format(_("'%s' would meet the macro %s of line %d"), name.c_str(), Cp866ToUtf8(other.name).c_str(),
                     other.at.line);
        return false;
      }
    // Where the new name stands already in a line the macro reaches, it would be replaced too.
    const std::vector<std::string>& lines = lines_.at(def.at.path);
    for (size_t i = size_t(def.at.line); i < lines.size(); ++i) {
      std::string text = WithoutComment(lines[i]);
      std::string norm = NormaliseLine(text);
      if (norm.empty() || norm[0] == '[' || FoldCase(norm).compare(0, 6, "DEFINE") == 0) continue;
      if (!FoldedFinds(text, key).empty()) {
        why = Format(_("line %d holds '%s' already: the macro would replace it there"), int(i + 1), name.c_str());
        return false;
      }
    }
    edits = References(at, true);
    return true;
  }
  Span target;
  if (!LabelTargetAt(at, target)) {
    why = _("no label or macro here");
    return false;
  }
  if (cp866.empty() || cp866.find_first_of("<>{}[]; \t") != std::string::npos) {
    why = _("a label name has 1 or more characters, none of them a blank or < > { } [ ] ;");
    return false;
  }
  auto where = [](const Span& s) {
    return std::filesystem::path(s.path).filename().string() + ":" + std::to_string(s.line);
  };
  // The resolver finds {NAME} wherever it stands.
  for (auto& [path, lines] : lines_)
    for (size_t i = 0; i < lines.size(); ++i)
      if (!FoldedFinds(WithoutComment(lines[i]), "{" + key + "}").empty()) {
        // A label's own braces match too, so a new name that differs from the old one just in case
        // is refused as well.
        why = Format(_("{%s} stands already at %s"), name.c_str(), where({path, int(i + 1), 0, 0}).c_str());
        return false;
      }
  // No braces in the source lines hold the new name by now, but a reference to it may exist
  // unanswered and would start to reach the renamed label.
  for (const LabelUse& use : labelUses_)
    if (use.key == key) {
      why = Format(_("<%s> at %s would go to this label"), name.c_str(), where(use.at).c_str());
      return false;
    }
  edits = References(at, true);
  return true;
}

std::vector<Workspace::Token> Workspace::Tokens(const std::string& path) const {
  std::vector<Token> out;
  for (const MacroDef& def : macros_)
    if (def.at.path == path) out.push_back({def.at, 0, true});
  for (const MacroUse& use : macroUses_)
    if (use.at.path == path) out.push_back({use.at, 0, false});
  for (const OutlineEntry& label : labels_)
    if (label.at.path == path) out.push_back({label.at, 1, true});
  // Unanswered references get no token. A label is added again for every reference that reaches
  // it, and perhaps from labels_ too, so duplicates are expected here.
  for (const LabelUse& use : labelUses_) {
    if (use.answered && use.at.path == path) out.push_back({use.at, 1, false});
    if (use.answered && use.target.path == path) out.push_back({use.target, 1, true});
  }
  // Sorting brings tokens at the same place next to each other, which std::unique needs, as it
  // drops just neighbouring duplicates.
  std::sort(out.begin(), out.end(), [](const Token& a, const Token& b) {
    return std::pair(a.at.line, a.at.col) < std::pair(b.at.line, b.at.col);
  });
  out.erase(std::unique(out.begin(), out.end(), [](const Token& a, const Token& b) { return SamePlace(a.at, b.at); }),
            out.end());
  return out;
}
