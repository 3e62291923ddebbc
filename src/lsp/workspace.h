// What the language server knows of the open documents: each is loaded by the real loader
// and label resolver, its problems collected, and its labels, macros and USES lines indexed.
#pragma once
#include <map>
#include <string>
#include <vector>

// A stretch of one source line; line from 1, column and length in characters (one each
// per code page 866 byte, so also UTF-16 units).
struct Span {
  std::string path;  // absolute
  int line = 0;
  int col = 0;
  int len = 0;
};

struct Problem {
  Span at;
  bool warning = false;
  std::string what;      // the stderr message
  std::string original;  // the console's message, or empty
};

struct Completion {
  std::string label;
  int kind = 0;  // the protocol's CompletionItemKind
  std::string detail;
  std::string snippet;  // empty: the label is inserted
};

struct OutlineEntry {
  std::string name;
  bool macro = false;
  Span at;
  int lastLine = 0;  // the line the entry's stretch ends on, and its length
  int lastLen = 0;
};

class Workspace {
 public:
  // Relative USES names are looked for from here (the root folder, or the document's own).
  void SetRoot(const std::string& dir) { root_ = dir; }
  void Open(const std::string& path, const std::string& text) { open_[path] = text; }
  void Close(const std::string& path) { open_.erase(path); }
  bool IsOpen(const std::string& path) const { return open_.count(path) > 0; }

  // Loads every open document afresh.
  void Analyse();
  // Problems by file, of every file a load of an open document read.
  const std::map<std::string, std::vector<Problem>>& Problems() const { return problems_; }

  bool Definition(const Span& at, Span& found) const;
  // The places of the label or macro at the place; with `declaration`, its definition first.
  std::vector<Span> References(const Span& at, bool declaration) const;
  // Markdown for the place, and the stretch it is about; empty when there is nothing to say.
  std::string Hover(const Span& at, Span& range) const;
  std::vector<Completion> Complete(const Span& at) const;
  std::vector<OutlineEntry> Outline(const std::string& path) const;
  // What the file's labels and macros are, where the loader says so, in order: kind 0 a
  // macro, 1 a label; declaration for a DEFINE's name and a label in braces.
  struct Token {
    Span at;
    int kind = 0;
    bool declaration = false;
  };
  std::vector<Token> Tokens(const std::string& path) const;
  // The places to write `name` (UTF-8) at to rename the label or macro at the place; false,
  // with why, when there is none or the new name would collide or change other lines.
  bool Rename(const Span& at, const std::string& name, std::vector<Span>& edits, std::string& why) const;

 private:
  struct LabelUse {
    Span at;  // the name between '<' and '>'
    std::string key;
    bool answered = false;
    Span target;  // the name in the label's braces
  };
  struct MacroDef {
    Span at;
    std::string key, name, value;
  };
  struct MacroUse {
    Span at;
    int def = 0;  // index in macros_
  };
  struct UsesLine {
    Span at;
    std::string target;
  };

  void LoadOne(const std::string& path);
  void IndexFile(const std::string& path);
  std::string LineText(const std::string& path, int line) const;
  std::string ExpandedLine(const std::string& path, int line) const;
  int MacroAt(const Span& at) const;
  const LabelUse* LabelAt(const Span& at) const;
  bool LabelTargetAt(const Span& at, Span& target) const;

  std::string root_;
  std::map<std::string, std::string> open_;
  std::map<std::string, std::vector<Problem>> problems_;
  std::map<std::string, std::vector<std::string>> lines_;        // CP866, as the loader reads them
  std::map<std::pair<std::string, int>, std::string> expanded_;  // stored lines, UTF-8
  std::vector<LabelUse> labelUses_;
  std::vector<MacroDef> macros_;
  std::vector<MacroUse> macroUses_;
  std::vector<UsesLine> uses_;
  std::vector<OutlineEntry> labels_;
};
