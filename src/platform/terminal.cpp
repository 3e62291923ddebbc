// The console on a terminal through ncursesw: the screen model drawn full-screen at the
// top-left corner, and the keyboard read key by key.
#include "platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

#include "core/process.h"
#include "platform/cp866.h"
#include "platform/terminal_keys.h"

namespace {

constexpr size_t kCellBytes = size_t(kScreenRows) * kScreenCols * 2;
// PC colour order (blue, green, cyan, red ...) to curses order (red, green, yellow, blue ...),
// which is also the order of the colour escape codes.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Colours { None, Eight, Sixteen };

class TerminalRenderer final : public ConsoleRenderer {
 public:
  TerminalRenderer(SCREEN* screen, bool utf8, Colours colours)
      : screen_(screen), utf8_(utf8), colours_(colours) {
    const char* rmcup = tigetstr("rmcup");
    // Without an alternate screen what was drawn stays on the terminal after the end.
    altScreen_ = rmcup && rmcup != reinterpret_cast<char*>(-1) && *rmcup;
  }
  ~TerminalRenderer() override { Shutdown(); }

  // Marks only: drawing waits for Refresh, so heavy output costs the terminal nothing.
  void Written(uint8_t byte) override {
    if (byte == 7) ++beeps_;
    dirty_ = true;
  }
  void Cleared() override { dirty_ = true; }
  void CursorPlaced() override { dirty_ = true; }
  void Touched() override { dirty_ = true; }

  void Resized() {
    valid_ = false;
    dirty_ = true;
  }

  void Refresh() override {
    if (!active_) return;
    if (beeps_) {
      beep();
      beeps_ = 0;
    }
    if (!dirty_) return;
    dirty_ = false;
    int rows = std::clamp(LINES, 1, kScreenRows), cols = std::clamp(COLS, 1, kScreenCols);
    // A short terminal shows the rows around the cursor.
    int top = std::clamp(Screen.row - rows + 1, 0, kScreenRows - rows);
    if (top != top_) {
      top_ = top;
      valid_ = false;
    }
    if (!valid_) erase();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        size_t at = 2 * (size_t(r + top) * kScreenCols + c);
        uint8_t ch = Screen.cells[at], attr = Screen.cells[at + 1];
        if (valid_ && shown_[at] == ch && shown_[at + 1] == attr) continue;
        shown_[at] = ch;
        shown_[at + 1] = attr;
        DrawCell(r, c, ch, attr);
      }
    valid_ = true;
    move(std::min(Screen.row - top, rows - 1), std::min(Screen.col, cols - 1));
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Shutdown() override {
    if (!active_) return;
    active_ = false;
    endwin();
    delscreen(screen_);
    if (altScreen_) PrintScreen();
  }
  bool HoldsTerminal() const override { return active_; }

 private:
  void DrawCell(int r, int c, uint8_t ch, uint8_t attr) {
    wchar_t text[2] = {wchar_t(Cp866Glyph(ch)), 0};
    attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    int fg = attr & 15;
    if (colours_ != Colours::None) {
      pair = short(fg + 1);
      if (colours_ == Colours::Eight && (fg & 8)) a |= A_BOLD;
    }
    cchar_t cell;
    setcchar(&cell, text, a, pair, nullptr);
    mvadd_wch(r, c, &cell);
  }

  // The last screen as text on the restored terminal, so it stays readable after the end.
  void PrintScreen() {
    int last = kScreenRows - 1;
    auto blank = [](int r) {
      for (int c = 0; c < kScreenCols; ++c)
        if (ScreenChar(r, c) != ' ' && ScreenChar(r, c) != 0) return false;
      return true;
    };
    while (last >= 0 && blank(last)) --last;
    std::string out;
    for (int r = 0; r <= last; ++r) {
      int end = kScreenCols;
      while (end > 0 && (ScreenChar(r, end - 1) == ' ' || ScreenChar(r, end - 1) == 0)) --end;
      int shownAttr = -1;
      for (int c = 0; c < end; ++c) {
        uint8_t ch = ScreenChar(r, c), attr = ScreenAttr(r, c);
        if (colours_ != Colours::None && attr != shownAttr && ch != ' ') {
          int fg = attr & 15;
          out += "\x1b[0;";
          if (attr & 0x80) out += "5;";
          out += std::to_string((fg < 8 ? 30 : 90) + kCursesColour[fg & 7]) + ";40m";  // on black, as shown
          shownAttr = attr;
        }
        if (utf8_) AppendUtf8(out, Cp866Glyph(ch));
        else out += ch >= 32 && ch != 127 ? char(ch) : ' ';  // raw bytes: controls would act
      }
      if (shownAttr >= 0) out += "\x1b[0m";
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

  SCREEN* screen_;
  bool utf8_;
  Colours colours_;
  bool altScreen_ = false;
  bool active_ = true;
  bool dirty_ = true;
  bool valid_ = false;  // shown_ holds what the terminal shows from row top_ on
  int top_ = 0;
  int beeps_ = 0;
  uint8_t shown_[kCellBytes] = {};
};

class TerminalKeys final : public KeyInput {
 public:
  explicit TerminalKeys(TerminalRenderer* renderer) : renderer_(renderer) {}

  bool Poll(Key& key, int timeoutMs) override {
    int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
      timeout(int(std::max<int64_t>(0, deadline - MonotonicMs())));
      wint_t ch;
      int kind = get_wch(&ch);
      if (kind == ERR) return false;  // time is up, or a signal came
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
        renderer_->Resized();
        renderer_->Refresh();
      } else if (kind == KEY_CODE_YES ? CursesKey(int(ch), key) : TypedKey(ch, key)) {
        return true;
      }
      if (MonotonicMs() >= deadline) return false;
    }
  }

  void TypeCtrlZ(bool on) override {
    SetSuspendKey(STDIN_FILENO, !on);
    def_prog_mode();  // the modes curses brings back after a stop
  }

 private:
  static bool CursesKey(int code, Key& key) {
    switch (code) {
      case KEY_UP: key = ScanKey(kScanUp); return true;
      case KEY_DOWN: key = ScanKey(kScanDown); return true;
      case KEY_LEFT: key = ScanKey(kScanLeft); return true;
      case KEY_RIGHT: key = ScanKey(kScanRight); return true;
      case KEY_HOME: case KEY_A1: key = ScanKey(kScanHome); return true;
      case KEY_END: case KEY_C1: key = ScanKey(kScanEnd); return true;
      case KEY_PPAGE: case KEY_A3: key = ScanKey(kScanPgUp); return true;
      case KEY_NPAGE: case KEY_C3: key = ScanKey(kScanPgDn); return true;
      case KEY_IC: key = ScanKey(kScanIns); return true;
      case KEY_DC: key = ScanKey(kScanDel); return true;
      case KEY_BTAB: key = ScanKey(kScanShiftTab); return true;
      case KEY_ENTER: key = kKeyEnter; return true;
      case KEY_BACKSPACE: key = kKeyBackspace; return true;
      default:
        if (code >= KEY_F(1) && code <= KEY_F(12)) {
          key = FunctionKey(code - KEY_F0);
          return true;
        }
        return false;  // a key the PC keyboard does not have
    }
  }

  static bool TypedKey(wint_t ch, Key& key) {
    if (ch == '\r' || ch == '\n') key = kKeyEnter;
    else if (ch == 127 || ch == 8) key = kKeyBackspace;
    else if (ch < 128) key = CharKey(uint8_t(ch));
    else if (int cp = UnicodeToCp866(char32_t(ch)); cp >= 0) key = CharKey(uint8_t(cp));
    else return false;
    return true;
  }

  TerminalRenderer* renderer_;
};

// The terminal speaks the character set asked for only when the locale does: ncurses
// converts through the locale both ways.
bool LocaleSpeaks(bool utf8) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // numbers the program writes never take a decimal comma
  auto codeset = [] { return std::string(nl_langinfo(CODESET)); };
  if (!utf8) return codeset() == "CP866" || codeset() == "IBM866";
  if (codeset() == "UTF-8") return true;
  // The default character set is UTF-8; an unset or plain C locale must not stand in its way.
  return std::setlocale(LC_CTYPE, "C.UTF-8") && codeset() == "UTF-8";
}

}  // namespace

bool AttachTerminalConsole(bool utf8, bool colour) {
  if (!LocaleSpeaks(utf8)) return false;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return false;
  set_term(screen);
  cbreak();  // keys one by one; Ctrl+C still raises SIGINT
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(25);
  Colours colours = Colours::None;
  if (colour && has_colors() && start_color() == OK && COLOR_PAIRS > 16) {
    colours = COLORS >= 16 ? Colours::Sixteen : Colours::Eight;
    for (int fg = 0; fg < 16; ++fg)
      init_pair(short(fg + 1), short(kCursesColour[fg & 7] + (colours == Colours::Sixteen && (fg & 8) ? 8 : 0)),
                COLOR_BLACK);
    bkgdset(' ' | COLOR_PAIR(8));  // the whole terminal black, as the PC screen
  }
  auto renderer = std::make_unique<TerminalRenderer>(screen, utf8, colours);
  auto keys = std::make_unique<TerminalKeys>(renderer.get());
  ConsoleAttach(std::move(renderer), std::move(keys));
  return true;
}
