// The console on a terminal through ncursesw: the screen model drawn full-screen at the
// top-left corner, and the keyboard read key by key.
#include "host/terminal.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

#include "host/curses_library.h"
#include "host/screen_text.h"
#include "host/terminal_keys.h"
#include "machine/cp866.h"
#include "machine/process.h"
#include "machine/real_memory.h"

namespace {

// Set once the library is loaded: by TerminalCanShowScreen, before anything else here runs.
const CursesFunctions* curses = nullptr;
WINDOW* Stdscr() { return *curses->stdscr; }
int Lines() { return *curses->LINES; }
int Cols() { return *curses->COLS; }

// The line that marks the screen's edges on a larger terminal: code page 866 glyphs, light grey.
constexpr uint8_t kFrameDown = 0xB3, kFrameAcross = 0xC4, kFrameCorner = 0xD9, kFrameAttr = 0x07;

// Colour pairs for every foreground (16, or 8 with bold for the light ones) on every one of
// the 8 backgrounds. Pair 0 stands for the terminal's own colours, which curses takes to be
// white on black; it is used only where no other pair is left, as on 8-colour terminals with
// their 64 pairs, and then for light grey on black, the PC's own colours.
struct Palette {
  int foregrounds = 0;  // 0: no colours
  int first = 1;        // pair of light grey on black

  short Pair(int fg, int bg) const { return short(((bg * foregrounds + fg) ^ 7) + first); }

  // Sets the pairs up when the terminal has the colours and pairs for them.
  void Start() {
    if (!curses->has_colors() || curses->start_color() != OK) return;
    int colours = *curses->COLORS, pairs = *curses->COLOR_PAIRS;
    if (colours >= 16 && pairs >= 16 * 8)
      foregrounds = 16;
    else if (pairs >= 8 * 8)
      foregrounds = 8;
    first = pairs > foregrounds * 8 ? 1 : 0;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < foregrounds; ++fg)
        if (short pair = Pair(fg, bg))
          curses->init_pair(pair, short(kAnsiColour[fg & 7] + (fg & 8 ? 8 : 0)), kAnsiColour[bg]);
    if (foregrounds)
      curses->wbkgdset(Stdscr(), ' ' | COLOR_PAIR(Pair(7, 0)));  // the whole terminal black, as the PC screen
  }
};

class TerminalRenderer final : public ConsoleRenderer {
 public:
  TerminalRenderer(SCREEN* screen, bool utf8, Palette palette, bool leaveScreen)
      : screen_(screen), utf8_(utf8), palette_(palette) {
    const char* rmcup = curses->tigetstr("rmcup");
    // Without an alternate screen what was drawn stays on the terminal after the end.
    bool altScreen = rmcup && rmcup != reinterpret_cast<char*>(-1) && *rmcup;
    printAtEnd_ = altScreen && leaveScreen;
  }
  ~TerminalRenderer() override { Shutdown(); }

  // Marks only: drawing waits for Refresh, so heavy output costs the terminal nothing.
  void Written(uint8_t byte) override {
    if (byte == 7) ++beeps_;
    dirty_ = true;
  }
  void WrittenText(std::string_view) override { dirty_ = true; }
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
      curses->beep();
      beeps_ = 0;
    }
    if (!dirty_) return;
    dirty_ = false;
    int rows = std::clamp(Lines(), 1, kScreenRows), cols = std::clamp(Cols(), 1, kScreenCols);
    // A short terminal shows the rows around the cursor.
    int top = std::clamp(Screen.row - rows + 1, 0, kScreenRows - rows);
    // Said once at the end, and only when the terminal hid part of what the screen held.
    if (cutTo_.empty() && (rows < kScreenRows || cols < kScreenCols) && HidesText(top, rows, cols))
      cutTo_ = std::to_string(Cols()) + "x" + std::to_string(Lines());
    if (top != top_) {
      top_ = top;
      valid_ = false;
    }
    if (!valid_) {
      curses->werase(Stdscr());
      DrawFrame(rows, cols);
    }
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
    curses->wmove(Stdscr(), std::min(Screen.row - top, rows - 1), std::min(Screen.col, cols - 1));
    curses->wnoutrefresh(Stdscr());
    curses->doupdate();
  }

  void Shutdown() override {
    if (!active_) return;
    active_ = false;
    NothingToGiveBackAtCrash();
    int width = Cols();
    curses->endwin();
    curses->delscreen(screen_);
    if (printAtEnd_) {
      // The last screen as text on the restored terminal, so it stays readable after the
      // end; cut to the terminal's width, as the terminal would wrap it.
      std::string text = ScreenText(utf8_, width, palette_.foregrounds > 0);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
    if (!cutTo_.empty())
      Diagnostic("the terminal (" + cutTo_ +
                 ") was smaller than the 80x25 screen: the view followed the cursor and hid part of it");
  }
  bool HoldsTerminal() const override { return active_; }

 private:
  static bool HidesText(int top, int rows, int cols) {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = (r < top || r >= top + rows) ? 0 : cols; c < kScreenCols; ++c)
        if (ScreenChar(r, c) != ' ' && ScreenChar(r, c) != 0) return true;
    return false;
  }

  void DrawCell(int r, int c, uint8_t ch, uint8_t attr) {
    wchar_t text[2] = {wchar_t(Cp866Glyph(ch)), 0};
    attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (palette_.foregrounds) {
      pair = palette_.Pair(attr & (palette_.foregrounds - 1), (attr >> 4) & 7);
      if (palette_.foregrounds == 8 && (attr & 8)) a |= A_BOLD;
    }
    cchar_t cell;
    curses->setcchar(&cell, text, a, pair, nullptr);
    if (curses->wmove(Stdscr(), r, c) != ERR) curses->wadd_wch(Stdscr(), &cell);
  }

  // Where the terminal is larger than the screen, a line one cell outside marks the screen's
  // right and bottom edges; the screen itself keeps the top-left corner.
  void DrawFrame(int rows, int cols) {
    bool right = Cols() > kScreenCols, below = Lines() > kScreenRows;
    if (right)
      for (int r = 0; r < rows; ++r) DrawCell(r, kScreenCols, kFrameDown, kFrameAttr);
    if (below)
      for (int c = 0; c < cols; ++c) DrawCell(kScreenRows, c, kFrameAcross, kFrameAttr);
    if (right && below) DrawCell(kScreenRows, kScreenCols, kFrameCorner, kFrameAttr);
  }

  SCREEN* screen_;
  bool utf8_;
  Palette palette_;
  bool printAtEnd_ = false;
  bool active_ = true;
  bool dirty_ = true;
  bool valid_ = false;  // shown_ holds what the terminal shows from row top_ on
  int top_ = 0;
  int beeps_ = 0;
  std::string cutTo_;  // the size of a terminal too small for the screen, once there was one
  uint8_t shown_[kVideoTextBytes] = {};
};

class TerminalKeys final : public KeyInput {
 public:
  explicit TerminalKeys(TerminalRenderer* renderer) : renderer_(renderer) {}

  bool Poll(Key& key, int timeoutMs) override {
    int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
      curses->wtimeout(Stdscr(), int(std::max<int64_t>(0, deadline - MonotonicMs())));
      wint_t ch;
      int kind = curses->wget_wch(Stdscr(), &ch);
      if (kind == ERR) return false;  // time is up, or a signal came
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
        renderer_->Resized();
        renderer_->Refresh();
      } else if (kind == KEY_CODE_YES ? CursesKey(int(ch), key) : TypedKey(ch, key)) {
        if (!HoldsTheProgram(key)) return true;
        HoldUntilKey(*this);
      }
      if (MonotonicMs() >= deadline) return false;
    }
  }

  void TypeCtrlZ(bool on) override {
    SetSuspendKey(STDIN_FILENO, !on);
    curses->def_prog_mode();  // the modes curses brings back after a stop
  }

 private:
  static bool CursesKey(int code, Key& key) {
    switch (code) {
      case KEY_UP: key = ScanKey(kScanUp); return true;
      case KEY_DOWN: key = ScanKey(kScanDown); return true;
      case KEY_LEFT: key = ScanKey(kScanLeft); return true;
      case KEY_RIGHT: key = ScanKey(kScanRight); return true;
      case KEY_HOME:
      case KEY_A1: key = ScanKey(kScanHome); return true;
      case KEY_END:
      case KEY_C1: key = ScanKey(kScanEnd); return true;
      case KEY_PPAGE:
      case KEY_A3: key = ScanKey(kScanPgUp); return true;
      case KEY_NPAGE:
      case KEY_C3: key = ScanKey(kScanPgDn); return true;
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
    if (ch == '\r' || ch == '\n')
      key = kKeyEnter;
    else if (ch == 127 || ch == 8)
      key = kKeyBackspace;
    else if (ch < 128)
      key = CharKey(uint8_t(ch));
    else if (int cp = UnicodeToCp866(char32_t(ch)); cp >= 0)
      key = CharKey(uint8_t(cp));
    else
      return false;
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

// What endwin sends to give the terminal back, in its order: attributes and colours off,
// the cursor shown, the keypad in its normal mode, the alternate screen left; padding
// taken out as tputs does.
std::string giveBackBytes;
std::string GiveBackBytes() {
  giveBackBytes.clear();
  for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
    const char* cap = curses->tigetstr(name);
    if (cap && cap != reinterpret_cast<char*>(-1))
      curses->tputs(cap, 1, [](int c) {
        giveBackBytes += char(c);
        return 0;
      });
  }
  return giveBackBytes;
}

// Without cursor addressing (TERM=dumb, a printing terminal) the view would run onto one line.
bool AddressesCursor() {
  int error = 0;
  if (curses->setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* cup = curses->tigetstr("cup");
  bool addresses = cup && cup != reinterpret_cast<char*>(-1) && *cup;
  curses->del_curterm(*curses->cur_term);
  return addresses;
}

// Without the library the console is a plain stream, as on a terminal that cannot show it.
bool Loaded() {
  if (curses) return true;
  curses = Curses();
  if (!curses)
    Diagnostic(std::string("the full-screen view needs ncursesw (") + kCursesLibrary +
               "), which cannot be loaded: the console is a plain stream");
  return curses;
}

}  // namespace

bool TerminalCanShowScreen(bool utf8) { return LocaleSpeaks(utf8) && Loaded() && AddressesCursor(); }

bool AttachTerminalConsole(bool utf8, bool colour, bool leaveScreen) {
  termios shellModes;  // what the terminal goes back to, as curses keeps it for endwin
  bool modesKnown = tcgetattr(STDOUT_FILENO, &shellModes) == 0;
  SCREEN* screen = curses->newterm(nullptr, stdout, stdin);
  if (!screen) return false;
  curses->set_term(screen);
  curses->cbreak();                                   // keys one by one; Ctrl+C still raises SIGINT
  if (termios t; tcgetattr(STDIN_FILENO, &t) == 0) {  // Ctrl+S comes to us, to hold the program
    t.c_iflag &= ~tcflag_t(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    curses->def_prog_mode();
  }
  curses->noecho();
  curses->nonl();
  curses->keypad(Stdscr(), TRUE);
  curses->intrflush(Stdscr(), FALSE);
  curses->set_escdelay(25);
  Palette palette;
  if (colour) palette.Start();
  auto renderer = std::make_unique<TerminalRenderer>(screen, utf8, palette, leaveScreen);
  auto keys = std::make_unique<TerminalKeys>(renderer.get());
  if (modesKnown) GiveBackAtCrash(STDOUT_FILENO, shellModes, GiveBackBytes());
  ConsoleAttach(std::move(renderer), std::move(keys));
  return true;
}
