/*
 * Feeds the debugger its commands and shows its answers, either from a file to stderr or from keys
 * in a full-screen curses window. The screen front turns each key into the same text command that
 * a file or the ':' prompt would give, so the debugger sees one language. NextCommand blocks until
 * there is a command, redrawing the machine's state from the interpreter's globals as it waits.
 * Answers are only stored and appear with the next Draw. Commands that let the program run first
 * put its own screen back on the terminal.
 */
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
#include "interp/machine_state.h"
#include "loader/source_loader.h"
#include "machine/console.h"
#include "machine/cp866.h"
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

// The keys, as the classic DOS debuggers have them.
const char kHelp[] = "F7 step F8 over F6 finish F4 here F9 run F2 break F5 screen : command F10 quit";

// The window lies over stdscr and is made at the first command rather than in the constructor,
// since newwin needs curses already started. The cursor line belongs to this view and is separate
// from the statement about to run.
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
    // After a command that does not move the program, such as a new breakpoint, the position is
    // unchanged and the cursor stays where the user left it.
    if (DebugPosition() != shownAt_) {  // a new stop: the cursor on its line
      shownAt_ = DebugPosition();
      SourcePlace place;
      if (LocateCode(LineStartOf(shownAt_), place)) {
        file_ = place.file;
        cursor_ = place.line;
      }
    }
    for (;;) {
      Draw();
      wint_t ch = 0;
      // The wait ends after 200 ms even without a key, so a pending break is noticed and the view
      // is drawn afresh.
      curses_->wtimeout(win_, 200);
      int kind = curses_->wget_wch(win_, &ch);
      if (BreakPending == SIGINT) return Give(command, "quit");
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
          case KEY_UP: cursor_ = std::max(1, cursor_ - 1); break;
          case KEY_DOWN: ++cursor_; break;
          case KEY_PPAGE: cursor_ = std::max(1, cursor_ - SourceRows()); break;
          case KEY_NPAGE: cursor_ += SourceRows(); break;
          case KEY_RESIZE:  // a window of the new size
            curses_->delwin(win_);
            win_ = curses_->newwin(0, 0, 0, 0);
            // The keypad setting belongs to a window, so the new one needs it again; without it
            // function keys would arrive as raw escape sequences.
            curses_->keypad(win_, TRUE);
            break;
          default: break;
        }
      } else if (ch == ':') {
        std::string line;
        if (ReadPrompt(line) && !line.empty()) return Give(command, line);
      }
    }
  }

  void Answer(const std::string& line) override {
    answers_.push_back(line);
    if (answers_.size() > 200) answers_.pop_front();
  }

 private:
  int Rows() const { return *curses_->LINES; }
  int Cols() const { return *curses_->COLS; }
  // Half the screen less the title row, but at least 3: a terminal of 25 rows gives 11.
  int SourceRows() const { return std::max(3, Rows() / 2 - 1); }

  // The command, and the program's own screen back on the terminal when it goes on (the
  // console's view is in stdscr, untouched beneath this window).
  bool Give(std::string& command, const std::string& text) {
    command = text;
    // Only the first word is compared, so "until" matches whatever location follows it. A command
    // that resumes the program but is missing here would leave the debugger's window covering the
    // program's output.
    static const char* const kGoesOn[] = {"step", "next", "finish", "continue", "run", "until", "s", "n", "c", "u"};
    std::string first = text.substr(0, text.find(' '));
    if (std::find(std::begin(kGoesOn), std::end(kGoesOn), first) != std::end(kGoesOn)) ShowStdscr();
    return true;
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
    // Reading from a window also refreshes it if it has changes pending. Draw has just flushed
    // this one, so waiting on it leaves the program's screen in view. The key that ends the wait
    // is used up.
    curses_->wtimeout(win_, 200);
    wint_t ch;
    while (curses_->wget_wch(win_, &ch) == ERR && BreakPending != SIGINT) {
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

  // Edits the line in place on the bottom row. True means Enter, possibly with nothing typed;
  // false means Escape or a pending break, which NextCommand then turns into "quit".
  bool ReadPrompt(std::string& line) {
    for (;;) {
      Put(Rows() - 1, 0, ":" + line, Cols(), true);
      curses_->wmove(win_, Rows() - 1, std::min(Cols() - 1, int(line.size()) + 1));
      curses_->wnoutrefresh(win_);
      curses_->doupdate();
      wint_t ch;
      curses_->wtimeout(win_, 200);
      int kind = curses_->wget_wch(win_, &ch);
      if (BreakPending == SIGINT) return false;
      if (kind == ERR) continue;
      if (kind == KEY_CODE_YES) {
        if (ch == KEY_ENTER) return true;
        if (ch == KEY_BACKSPACE && !line.empty()) line.pop_back();
        continue;
      }
      if (ch == '\r' || ch == '\n') return true;
      if (ch == 27) return false;
      // Continuation bytes (10xxxxxx) go first and then the byte that leads them, so the two bytes
      // C3 A9 leave together.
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
    // Erasing on each pass does not flicker: doupdate compares the finished picture with the
    // terminal and sends only the differences.
    curses_->werase(win_);
    int rows = Rows(), cols = Cols();
    // One column stays free between the halves: 80 columns give 26 on the right and 53 on the
    // left, with the right part starting at column 54.
    int right = std::max(24, cols / 3), left = cols - right - 1;
    int src = SourceRows();
    // Taken back to the start of its line, because the source rows below compare it with line
    // starts.
    CodePos now = LineStartOf(DebugPosition());
    Put(0, 0,
        " ZIRKO debugger  " + DebugPlace(now) + "  Level " + std::to_string(Level) + "  Sp " + std::to_string(Sp) +
            "  Pp " + std::to_string(Pp),
        cols, true, A_REVERSE);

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
      // The file's text is preferred; a stored line the file does not reach is shown from the
      // program's own code.
      std::string text = size_t(line) <= source.size() ? source[size_t(line - 1)] : stored ? StatementText(at) : "";
      bool isBreak = stored && std::find(marked.begin(), marked.end(), at) != marked.end();
      char lead[16];
      std::snprintf(lead, sizeof lead, "%c%c%4d ", isBreak ? '*' : ' ', stored && at == now ? '>' : ' ', line);
      Put(1 + r, 0, lead + text, left, true, line == cursor_ ? A_REVERSE : A_NORMAL);
    }

    // The machine on the right: the stacks, the call chain, the watched cells.
    std::vector<std::string> side;
    // The stack's values start at index 1. The clamp keeps the list inside the array whatever Sp
    // holds, while the heading shows Sp as it is.
    side.push_back("Stack Sp=" + std::to_string(Sp) + ":" + DebugValueList(Stack + 1, std::clamp(Sp, 0, kStackSize)));
    side.push_back("Params Pp=" + std::to_string(Pp) + ":" +
                   DebugValueList(PStack + 2, std::max(std::clamp(Pp, 0, kPStackSize) - 1, 0)));
    side.push_back("Calls (Level " + std::to_string(Level) + ")");
    auto frames = DebugFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
      side.push_back(" #" + std::to_string(i) + " " + DebugPlace(frames[i].at));
      for (const auto& [a, v] : frames[i].saved)
        side.push_back("    saved " + std::to_string(a) + " = " + std::to_string(v));
    }
    side.push_back("Watches");
    // A mark without a code position watches the cells first to last; at most 64 of them are
    // listed for one mark.
    for (const auto& m : DebugMarks())
      if (!m.at)
        for (int32_t a = m.first; a <= m.last && a - m.first < 64; ++a)
          side.push_back(std::to_string(a).insert(0, 1, ' ') + " = " + CellText(ReadCell(a)));
    for (int r = 0; r < src && r < int(side.size()); ++r) Put(1 + r, left + 1, side[size_t(r)], right);

    // Below: the statements run last, and the answers.
    int below = 1 + src;
    int half = cols / 2;
    Put(below, 0, "Last statements", half, true, A_REVERSE);
    Put(below, half, "Answers", cols - half, true, A_REVERSE);
    // Leaves out the heading, the key help and the prompt row: with 25 rows the heading is on row
    // 12, and 10 rows remain, 13 to 22.
    int room = rows - below - 3;
    auto history = DebugHistory();
    size_t from = history.size() > size_t(std::max(room, 0)) ? history.size() - size_t(room) : 0;
    for (size_t i = from; i < history.size(); ++i)
      Put(below + 1 + int(i - from), 0, DebugPlace(history[i]) + " " + StatementText(history[i]), half - 1);
    // The newest answers that fit, the latest lowest.
    size_t shown = std::min(answers_.size(), size_t(std::max(room, 0)));
    for (size_t r = 0; r < shown; ++r)
      Put(below + 1 + int(r), half, answers_[answers_.size() - shown + r], cols - half);
    Put(rows - 2, 0, kHelp, cols, true, A_REVERSE);
    curses_->wmove(win_, rows - 1, 0);
    curses_->wnoutrefresh(win_);
    curses_->doupdate();
  }

  const CursesFunctions* curses_;
  WINDOW* win_ = nullptr;
  // Starts at a value that differs from a real position, so the first stop places the cursor.
  CodePos shownAt_ = -1;
  std::string file_;
  int cursor_ = 1;
  std::deque<std::string> answers_;
  std::map<std::string, std::vector<std::string>> sources_;
};

}  // namespace

std::unique_ptr<DebugFront> MakeCommandFileFront(std::FILE* file) { return std::make_unique<CommandFileFront>(file); }
std::unique_ptr<DebugFront> MakeScreenFront() { return std::make_unique<ScreenFront>(); }
