#include "host/debug_screen.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/curses_library.h"
#include "image/code_image.h"
#include "image/source_map.h"
#include "interp/data_cells.h"
#include "interp/stacks.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

// Owns the file: it is closed and nulled at its end, or closed by the destructor if commands are
// left over. Blank lines and comment lines are passed on as they stand.
class CommandFileFront final : public DebugFront {
 public:
  explicit CommandFileFront(std::FILE* file) : file_(file) {}
  ~CommandFileFront() override {
    if (file_) std::fclose(file_);
  }

  bool NextCommand(std::string& command) override {
    if (!file_) return false;
    command.clear();
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != '\n') command += char(c);
    // A last line without a line end still counts as a command; the call after it finds the end
    // with nothing read and closes the file.
    if (c == EOF && command.empty()) {
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
    if (!command.empty() && command.back() == '\r') command.pop_back();
    return true;
  }
  void Answer(const std::string& line) override {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  std::FILE* file_;
};

// Text cut to width characters (UTF-8), padded with blanks when pad.
std::string Fit(const std::string& text, int width, bool pad = true) {
  std::string out;
  size_t i = 0;
  int n = 0;
  char32_t c;
  while (n < width && i < text.size()) {
    size_t from = i;
    if (DecodeUtf8(text, i, c) <= 0) ++i, c = '?';
    out.append(text, from, i - from);
    ++n;
  }
  if (pad) out.append(size_t(std::max(0, width - n)), ' ');
  return out;
}

// A UTF-8 text's characters, each as its bytes (a bad byte as '?').
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  char32_t c;
  for (size_t i = 0; i < text.size();) {
    size_t from = i;
    if (DecodeUtf8(text, i, c) <= 0) {
      ++i;
      out.emplace_back("?");
    } else {
      out.push_back(text.substr(from, i - from));
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& chars, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < chars.size(); ++i) s += chars[i];
  return s;
}

// A code position's FILE:LINE in at most width characters: a long file name loses its
// start to an ellipsis, so that the line number always shows.
std::string ShortPlace(CodePos p, int width) {
  auto chars = Characters(DebugPlace(p));
  if (int(chars.size()) <= width) return Joined(chars, 0, chars.size());
  return "\u2026" + Joined(chars, chars.size() - size_t(std::max(width - 1, 0)), chars.size());
}

// Text as rows of at most width characters, broken at a blank (which goes) in a row's
// second half, or else where the row is full; the rows after the first indented by two.
std::vector<std::string> Wrapped(const std::string& text, int width) {
  auto chars = Characters(text);
  std::vector<std::string> rows;
  size_t at = 0;
  for (int room = std::max(width, 1); at < chars.size() || rows.empty();) {
    size_t end = std::min(chars.size(), at + size_t(room)), next = end;
    if (end < chars.size() && chars[end] == " ")
      next = end + 1;
    else if (end < chars.size())
      for (size_t b = end; b > at + size_t(room) / 2; --b)
        if (chars[b - 1] == " ") {
          end = b - 1;
          next = b;
          break;
        }
    rows.push_back((rows.empty() ? "" : "  ") + Joined(chars, at, end));
    at = next;
    room = std::max(width - 2, 1);
  }
  return rows;
}

// A cell as number, hex and glyph: 65 gives "65 0041h 'A'", and -1 has FFFFh as its hex. The glyph
// comes from the low byte alone.
std::string CellText(Value v) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04Xh", unsigned(uint16_t(v)));
  std::string glyph;
  AppendUtf8(glyph, Cp866Glyph(uint8_t(v)));
  return std::to_string(v) + " " + hex + " '" + glyph + "'";
}

// A source file's lines as UTF-8, numbered as the loader numbers them (CR ends a line when
// the text holds one, LF otherwise); empty when it cannot be read (standard input).
std::vector<std::string> ReadSourceLines(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  std::ostringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  // Byte 1Ah is the DOS end-of-file mark: the text stops there, and without one find gives npos,
  // which keeps it all.
  text = text.substr(0, text.find('\x1a'));
  bool utf8 = true;
  char32_t c;
  // One bad sequence anywhere makes the whole file code page 866; the encoding is not chosen line
  // by line.
  for (size_t i = 0; i < text.size() && utf8;) utf8 = DecodeUtf8(text, i, c) > 0;
  char end = text.find('\r') != std::string::npos ? '\r' : '\n';
  std::vector<std::string> numbered;
  for (size_t at = 0; at <= text.size();) {
    size_t stop = std::min(text.find(end, at), text.size());
    std::string line = text.substr(at, stop - at);
    // With CR as the line end, the LF of a CR LF pair opens the next piece and is dropped here.
    // After the last pair this leaves an empty piece, which is removed below.
    if (end == '\r' && !line.empty() && line.front() == '\n') line.erase(0, 1);
    for (char& b : line)
      if (b == '\t') b = ' ';
    numbered.push_back(utf8 ? line : Cp866ToUtf8(line));
    at = stop + 1;
  }
  if (!numbered.empty() && numbered.back().empty()) numbered.pop_back();  // after the last line end
  return numbered;
}

// The keys, as the classic DOS debuggers have them; ':' takes the core's commands.
// TRANSLATORS: the key bar of the full-screen debugger; ":help" is a command and stays.
const char kHelp[] = N_("F7 step F8 over F6 finish F4 here F9 run F2 break F5 screen :help F10 quit");

class ScreenFront final : public DebugFront {
 public:
  ScreenFront() : curses_(Curses()) {}
  ~ScreenFront() override {
    if (win_) curses_->delwin(win_);
  }

  bool NextCommand(std::string& command) override {
    if (!win_) {
      win_ = curses_->newwin(0, 0, 0, 0);
      curses_->keypad(win_, TRUE);
    }
    if (DebugPosition() != shownAt_) {  // a new stop: the cursor on its line
      shownAt_ = DebugPosition();
      SourcePlace place;
      if (LocateCode(LineStartOf(shownAt_), place)) {
        file_ = place.file;
        cursor_ = place.line;
      }
    }
    ShowNewAnswers();
    for (;;) {
      Draw();
      wint_t ch = 0;
      curses_->wtimeout(win_, 200);
      int kind = curses_->wget_wch(win_, &ch);
      if (BreakPending) EndByPendingSignal();  // Ctrl+C (or a signal to end) while stopped ends the run
      if (kind == ERR) continue;
      if (kind == KEY_CODE_YES) {
        switch (int(ch)) {
          case KEY_F(7): return Give(command, "step");
          case KEY_F(8): return Give(command, "next");
          case KEY_F(6):
          case KEY_F(20): return Give(command, "finish");  // Shift+F8
          case KEY_F(9): return Give(command, "continue");
          case KEY_F(10): return Give(command, "quit");
          case KEY_F(4): return Give(command, "until " + CursorLoc());
          case KEY_F(2): return Give(command, ToggleAtCursor());
          case KEY_F(5):
          case KEY_F(53): ShowProgramScreen(); break;  // Alt+F5
          case KEY_UP: Move(-1); break;
          case KEY_DOWN: Move(1); break;
          case KEY_PPAGE: Move(-(answersFocused_ ? AnswerRows() : SourceRows())); break;
          case KEY_NPAGE: Move(answersFocused_ ? AnswerRows() : SourceRows()); break;
          case KEY_HOME:
            if (answersFocused_) answersTop_ = 0;
            break;
          case KEY_END:
            if (answersFocused_) answersTop_ = INT32_MAX;
            break;
          case KEY_RESIZE:  // a window of the new size
            curses_->delwin(win_);
            win_ = curses_->newwin(0, 0, 0, 0);
            curses_->keypad(win_, TRUE);
            break;
          default: break;
        }
      } else if (ch == ':') {
        std::string line;
        if (ReadPrompt(line) && !line.empty()) return Give(command, line);
      } else if (ch == '\t') {
        answersFocused_ = !answersFocused_;
      }
    }
  }

  void Answer(const std::string& line) override {
    answers_.push_back(line);
    if (answers_.size() > 200) {
      answers_.pop_front();
      if (seen_ > 0) --seen_;
    }
  }
  // The program's own screen back on the terminal while it runs (the console's view is in
  // stdscr, untouched beneath this window).
  void Resuming() override { ShowStdscr(); }

 private:
  int Rows() const { return *curses_->LINES; }
  int Cols() const { return *curses_->COLS; }
  int SourceRows() const { return std::max(3, Rows() / 2 - 1); }
  // The columns: the source and the answers on the left, the machine and the statements
  // run last on the right.
  int RightWidth() const { return std::max(24, Cols() / 3); }
  int LeftWidth() const { return Cols() - RightWidth() - 1; }
  int AnswerRows() const { return std::max(1, Rows() - SourceRows() - 4); }

  bool Give(std::string& command, const std::string& text) {
    command = text;
    return true;
  }

  // Up and Down (a page with PgUp and PgDn) move the source's cursor, or after Tab scroll
  // the answers.
  void Move(int by) {
    if (answersFocused_)
      answersTop_ = std::max(0, answersTop_ + by);
    else
      cursor_ = std::max(1, cursor_ + by);
  }

  // The answers as rows of the answers' pane, and the first row of each answer.
  std::vector<std::string> AnswerLines(std::vector<size_t>& starts) const {
    std::vector<std::string> wrapped;
    for (const auto& a : answers_) {
      starts.push_back(wrapped.size());
      for (auto& row : Wrapped(a, LeftWidth())) wrapped.push_back(std::move(row));
    }
    return wrapped;
  }

  // The answers to the last command in view: the last rows, or from the first of them when
  // they are more than the pane holds.
  void ShowNewAnswers() {
    std::vector<size_t> starts;
    int total = int(AnswerLines(starts).size());
    int first = seen_ < starts.size() ? int(starts[seen_]) : total;
    answersTop_ = total - first > AnswerRows() ? first : std::max(0, total - AnswerRows());
    seen_ = answers_.size();
  }

  const std::vector<std::string>& SourceLines() {
    auto it = sources_.find(file_);
    // Each file is read once and kept, even when reading gave no lines. Map entries do not move,
    // so the returned reference survives later insertions.
    if (it == sources_.end()) it = sources_.emplace(file_, ReadSourceLines(file_)).first;
    return it->second;
  }

  void ShowStdscr() {
    ConsoleRefresh();  // what the program wrote last, into the console's view
    WINDOW* screen = *curses_->stdscr;
    // Curses does not know that another window covered stdscr; marking all its lines as changed
    // makes wnoutrefresh copy them in full.
    curses_->wtouchln(screen, 0, Rows(), 1);
    curses_->wnoutrefresh(screen);
    curses_->doupdate();
  }

  // Alt+F5: the program's screen until a key.
  void ShowProgramScreen() {
    ShowStdscr();
    curses_->wtimeout(win_, 200);
    wint_t ch;
    while (curses_->wget_wch(win_, &ch) == ERR && !BreakPending) {
    }
    curses_->wtouchln(win_, 0, Rows(), 1);
  }

  std::string CursorLoc() const { return file_ + ":" + std::to_string(cursor_); }

  std::string ToggleAtCursor() {
    CodePos at;
    int found;
    // The search may settle on another line, so only an exact match can name a breakpoint to
    // delete; otherwise the command asks for a new one at the cursor.
    if (FindStoredLine(file_, cursor_, at, found) && found == cursor_)
      for (const auto& m : DebugMarks())
        if (m.at == at) return "delete " + std::to_string(m.number);
    return "break " + CursorLoc();
  }

  bool ReadPrompt(std::string& line) {
    for (;;) {
      Put(Rows() - 1, 0, ":" + line, Cols(), true);
      curses_->wmove(win_, Rows() - 1, std::min(Cols() - 1, int(line.size()) + 1));
      curses_->wnoutrefresh(win_);
      curses_->doupdate();
      wint_t ch;
      curses_->wtimeout(win_, 200);
      int kind = curses_->wget_wch(win_, &ch);
      if (BreakPending) return false;
      if (kind == ERR) continue;
      if (kind == KEY_CODE_YES) {
        if (ch == KEY_ENTER) return true;
        if (ch == KEY_BACKSPACE && !line.empty()) line.pop_back();
        continue;
      }
      if (ch == '\r' || ch == '\n') return true;
      if (ch == 27) return false;
      if ((ch == 127 || ch == 8) && !line.empty()) {
        while (!line.empty() && (uint8_t(line.back()) & 0xC0) == 0x80) line.pop_back();
        line.pop_back();
      } else if (ch >= 32 && ch != 127) {
        AppendUtf8(line, char32_t(ch));
      }
    }
  }

  // Draws nothing for a row outside the window and cuts the text at the right edge, so callers
  // need not check small terminals. Padding carries the attribute across the full width, which
  // makes the reversed bars.
  void Put(int row, int col, const std::string& text, int width, bool pad = true, attr_t attr = A_NORMAL) {
    if (row < 0 || row >= Rows() || col >= Cols() || width <= 0) return;
    curses_->wmove(win_, row, col);
    if (attr) curses_->wattr_on(win_, attr, nullptr);
    std::string s = Fit(text, std::min(width, Cols() - col), pad);
    curses_->waddnstr(win_, s.c_str(), int(s.size()));
    if (attr) curses_->wattr_off(win_, attr, nullptr);
  }

  void Draw() {
    curses_->werase(win_);
    int rows = Rows(), cols = Cols();
    int right = RightWidth(), left = LeftWidth();
    int src = SourceRows();
    CodePos now = LineStartOf(DebugPosition());
    std::string state =
        "  Level " + std::to_string(Level) + "  Sp " + std::to_string(Sp) + "  Pp " + std::to_string(Pp);
    std::string name = Format(" %s  ", _("ZIRKO debugger"));
    int room = cols - int(Characters(name + state).size());
    Put(0, 0, name + ShortPlace(now, std::max(room, 8)) + state, cols, true, A_REVERSE);

    // The source around the cursor: breakpoints '*', the statement about to run '>'.
    std::vector<CodePos> marked;
    for (const auto& m : DebugMarks())
      if (m.at) marked.push_back(m.at);
    int first = std::max(1, cursor_ - src / 2);
    for (int r = 0; r < src; ++r) {
      int line = first + r;
      CodePos at = 0;
      int found;
      bool stored = FindStoredLine(file_, line, at, found) && found == line;
      const auto& source = SourceLines();
      if (!stored && size_t(line) > source.size()) continue;  // past the file's end
      std::string text = size_t(line) <= source.size() ? source[size_t(line - 1)] : stored ? StatementText(at) : "";
      bool isBreak = stored && std::find(marked.begin(), marked.end(), at) != marked.end();
      char lead[16];
      std::snprintf(lead, sizeof lead, "%c%c%4d ", isBreak ? '*' : ' ', stored && at == now ? '>' : ' ', line);
      Put(1 + r, 0, lead + text, left, true, line == cursor_ ? A_REVERSE : A_NORMAL);
    }

    // The machine on the right: the stacks, the call chain, the watched cells, each line
    // wrapped to the column.
    std::vector<std::string> side;
    auto add = [&](const std::string& text) {
      for (auto& row : Wrapped(text, right)) side.push_back(std::move(row));
    };
    add(_("Stack") + std::string(" Sp=") + std::to_string(Sp) + ":" +
        DebugValueList(Stack + 1, std::clamp(Sp, 0, kStackSize)));
    add(_("Params") + std::string(" Pp=") + std::to_string(Pp) + ":" +
        DebugValueList(PStack + 2, std::max(std::clamp(Pp, 0, kPStackSize) - 1, 0)));
    add(Format(_("Calls (Level %d)"), int(Level)));
    auto frames = DebugFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
      std::string number = " #" + std::to_string(i) + " ";
      side.push_back(number + ShortPlace(frames[i].at, right - int(number.size())));
      for (const auto& [a, v] : frames[i].saved) add(Format(_("    saved %d = %d"), int(a), int(v)));
    }
    add(_("Watches"));
    for (const auto& m : DebugMarks())
      if (!m.at)
        for (int32_t a = m.first; a <= m.last && a - m.first < 64; ++a)
          add(std::to_string(a).insert(0, 1, ' ') + " = " + CellText(ReadCell(a)));
    for (int r = 0; r < src && r < int(side.size()); ++r) Put(1 + r, left + 1, side[size_t(r)], right);

    // Below: the answers, wrapped and scrolled, and the statements run last.
    int below = 1 + src, shown = AnswerRows();
    std::vector<size_t> starts;
    auto wrapped = AnswerLines(starts);
    answersTop_ = std::clamp(answersTop_, 0, std::max(0, int(wrapped.size()) - shown));
    std::string head = std::string(" ") + _("Answers");
    bool more = int(wrapped.size()) > shown;
    if (more)
      head += Format(_(" %d-%d of %d"), answersTop_ + 1, std::min(int(wrapped.size()), answersTop_ + shown),
                     int(wrapped.size()));
    if (answersFocused_)
      head += std::string("  ") +
              _("Up Down PgUp PgDn, Tab: source");  // also when all fit: the keys do not move the cursor now
    else if (more)
      head += std::string("  ") + _("Tab: scroll");
    Put(below, 0, head, left, true, A_REVERSE);
    Put(below, left, " ", 1, true, A_REVERSE);
    Put(below, left + 1, _("Last statements"), right, true, A_REVERSE);
    for (int r = 0; r < shown && answersTop_ + r < int(wrapped.size()); ++r)
      Put(below + 1 + r, 0, wrapped[size_t(answersTop_ + r)], left);
    auto history = DebugHistory();
    size_t from = history.size() > size_t(shown) ? history.size() - size_t(shown) : 0;
    for (size_t i = from; i < history.size(); ++i) {
      // The place takes what the statement leaves, and at least half the column.
      std::string text = StatementText(history[i]);
      int placeRoom = std::max(right / 2, right - 1 - int(Characters(text).size()));
      Put(below + 1 + int(i - from), left + 1, ShortPlace(history[i], placeRoom) + " " + text, right);
    }
    Put(rows - 2, 0, _(kHelp), cols, true, A_REVERSE);
    curses_->wmove(win_, rows - 1, 0);
    curses_->wnoutrefresh(win_);
    curses_->doupdate();
  }

  const CursesFunctions* curses_;
  WINDOW* win_ = nullptr;
  CodePos shownAt_ = -1;
  std::string file_;
  int cursor_ = 1;
  std::deque<std::string> answers_;
  size_t seen_ = 0;              // the answers already brought into view
  int answersTop_ = 0;           // the first row of the answers shown
  bool answersFocused_ = false;  // Tab: the moving keys scroll the answers
  std::map<std::string, std::vector<std::string>> sources_;
};

}  // namespace

std::unique_ptr<DebugFront> MakeCommandFileFront(std::FILE* file) { return std::make_unique<CommandFileFront>(file); }
std::unique_ptr<DebugFront> MakeScreenFront() { return std::make_unique<ScreenFront>(); }
