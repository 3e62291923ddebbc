// The console on a terminal through ncursesw: the screen model drawn full-screen at the
// top-left corner, and the keyboard read key by key.
#include "host/terminal.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/curses_library.h"
#include "host/screen_text.h"
#include "host/terminal_keys.h"
#include "machine/bgi.h"
#include "machine/cp866.h"
#include "machine/graphics_screen.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/real_memory.h"
#include "machine/vga_text.h"

namespace {

// Set once the library is loaded: by TerminalCanShowScreen, before anything else here runs.
const CursesFunctions* curses = nullptr;
WINDOW* Stdscr() { return *curses->stdscr; }
int Lines() { return *curses->LINES; }
int Cols() { return *curses->COLS; }

// The line that marks the screen's edges on a larger terminal: code page 866 glyphs, light grey.
constexpr uint8_t kFrameDown = 0xB3, kFrameAcross = 0xC4, kFrameCorner = 0xD9, kFrameAttr = 0x07;

void WriteAll(const std::string& bytes) {
  std::fflush(stdout);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
}

// What the named capabilities send, one after the other.
std::string CapabilityBytes(std::initializer_list<const char*> names);
const char* Capability(const char* name);
std::string Sent(const char* cap);

// Colour pairs for every foreground (16, or 8 with bold for the light ones) on every one of
// the 8 backgrounds. Pair 0 stands for the terminal's own colours, which curses takes to be
// white on black; it is used only where no other pair is left, as on 8-colour terminals with
// their 64 pairs, and then for light grey on black, the PC's own colours.
//
// The pairs show the terminal's own colours for the PC's 16 as long as the DAC holds what it
// held at the start. A text colour a program changes (ports 3C8h/3C9h, or the palette
// registers) is redefined where the terminal can change its colours (initc), and drawn as
// the nearest colour the terminal has where it cannot: one of the 240 fixed colours of a
// 256-colour terminal, else one of its own, taken to be the PC's.
struct TerminalColours {
  int foregrounds = 0;           // 0: no colours
  int first = 1;                 // pair of light grey on black
  bool redefines = false;        // the terminal's colours are redefined (initc) for the pairs
  std::string ownColoursBack;    // once they were: what gives the terminal its own back
  uint8_t start[16][3] = {};     // the text colours at the start, each the terminal's own
  uint8_t followed[16][3] = {};  // the text colours the pairs were last set for
  short number[16] = {};         // the terminal colour each text colour is drawn in

  short Pair(int fg, int bg) const { return short(((bg * foregrounds + fg) ^ 7) + first); }
  static short Own(int c) { return short(kAnsiColour[c & 7] + (c & 8 ? 8 : 0)); }

  // Sets the pairs up when the terminal has the colours and pairs for them.
  void Start() {
    if (!curses->has_colors() || curses->start_color() != OK) return;
    int colours = *curses->COLORS, pairs = *curses->COLOR_PAIRS;
    if (colours >= 16 && pairs >= 16 * 8)
      foregrounds = 16;
    else if (pairs >= 8 * 8)
      foregrounds = 8;
    first = pairs > foregrounds * 8 ? 1 : 0;
    redefines = curses->can_change_color();
    VgaTextColours(start);
    std::memcpy(followed, start, sizeof followed);
    for (int c = 0; c < 16; ++c) number[c] = Own(c);
    SetPairs();
    if (foregrounds)
      curses->wbkgdset(Stdscr(), ' ' | COLOR_PAIR(Pair(7, 0)));  // the whole terminal black, as the PC screen
  }

  // Brings the terminal's colours in line with the DAC; true when the pairs changed.
  bool Follow() {
    // A graphics mode's palette is not the text screen's, which the terminal still shows.
    if (!foregrounds || GraphicsModeOpen() || Mode13Open()) return false;
    uint8_t now[16][3];
    VgaTextColours(now);
    if (std::memcmp(now, followed, sizeof now) == 0) return false;
    bool pairsChanged = false;
    for (int c = 0; c < foregrounds; ++c) {
      if (std::memcmp(now[c], followed[c], 3) == 0) continue;
      if (redefines) {
        Redefine(Own(c), now[c]);
      } else {
        short n = std::memcmp(now[c], start[c], 3) == 0 ? Own(c) : Nearest(now[c]);
        pairsChanged |= n != number[c];
        number[c] = n;
      }
    }
    std::memcpy(followed, now, sizeof now);
    if (pairsChanged) SetPairs();
    return pairsChanged;
  }

  // After the terminal's colours were redefined: the bytes that give it its own back.
  const std::string& OwnColoursBack() const { return ownColoursBack; }

 private:
  // Terminal colour n as rgb, sent at once: through curses (init_color) it would wait for
  // the next change of the cells. The terminal's own colours come back at the end (oc),
  // also when a fault ends the process.
  void Redefine(short n, const uint8_t* rgb) {
    const char* initc = Capability("initc");
    if (!initc) return;
    auto level = [](uint8_t v) { return v * 1000 / 255; };
    std::string bytes = Sent(curses->tiparm(initc, n, level(rgb[0]), level(rgb[1]), level(rgb[2])));
    if (ownColoursBack.empty()) {
      ownColoursBack = CapabilityBytes({"oc"});
      AlsoGiveBackAtCrash(ownColoursBack);
    }
    WriteAll(bytes);
  }

  void SetPairs() {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < foregrounds; ++fg)
        if (short pair = Pair(fg, bg)) curses->init_pair(pair, number[fg], number[bg]);
  }

  static int Distance(const uint8_t* a, int r, int g, int b) {
    return (a[0] - r) * (a[0] - r) + (a[1] - g) * (a[1] - g) + (a[2] - b) * (a[2] - b);
  }

  // The terminal colour nearest to rgb: of a 256-colour terminal's 6x6x6 cube and grey ramp,
  // whose colours are fixed, or else of its first 8 or 16, taken to show the PC's colours.
  short Nearest(const uint8_t* rgb) const {
    short best = 0;
    int bestDistance = 1 << 30;
    auto consider = [&](short n, int r, int g, int b) {
      if (int d = Distance(rgb, r, g, b); d < bestDistance) bestDistance = d, best = n;
    };
    if (*curses->COLORS >= 256) {
      static constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};
      for (int i = 0; i < 216; ++i) consider(short(16 + i), kCube[i / 36], kCube[i / 6 % 6], kCube[i % 6]);
      for (int i = 0; i < 24; ++i) consider(short(232 + i), 8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
    } else {
      for (int c = 0; c < foregrounds; ++c) consider(Own(c), start[c][0], start[c][1], start[c][2]);
    }
    return best;
  }
};

class TerminalRenderer final : public ConsoleRenderer {
 public:
  TerminalRenderer(SCREEN* screen, bool utf8, TerminalColours palette, bool leaveScreen)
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
    // Curses draws the cells shown in a pair again when the pair changes.
    bool recoloured = palette_.Follow();
    if (!note_.empty() && MonotonicMs() >= noteUntil_) Note({}, false);
    if (!dirty_ && !recoloured) return;
    dirty_ = false;
    int rows = std::clamp(Lines(), 1, kScreenRows), cols = std::clamp(Cols(), 1, kScreenCols);
    // A short terminal shows the rows around the cursor, a narrow one the columns, so that
    // what is typed stays in view.
    int top = std::clamp(Screen.row - rows + 1, 0, kScreenRows - rows);
    int left = std::clamp(Screen.col - cols + 1, 0, kScreenCols - cols);
    // Said once at the end, and only when the terminal hid part of what the screen held.
    if (cutTo_.empty() && (rows < kScreenRows || cols < kScreenCols) && HidesText(top, left, rows, cols))
      cutTo_ = std::to_string(Cols()) + "x" + std::to_string(Lines());
    std::vector<std::wstring> note = WrappedNote(rows);
    // Below the screen where the terminal has the rows to spare, else on the side of the
    // view away from the cursor.
    int noteAt = note.empty()                               ? -1
                 : Lines() - int(note.size()) > kScreenRows ? Lines() - int(note.size())
                 : Screen.row - top >= rows / 2             ? 0
                                                            : rows - int(note.size());
    if (top != top_ || left != left_ || noteAt != noteAt_) {
      top_ = top;
      left_ = left;
      noteAt_ = noteAt;
      valid_ = false;
    }
    if (!valid_) {
      curses->werase(Stdscr());
      DrawFrame(rows, cols);
    }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        size_t at = 2 * (size_t(r + top) * kScreenCols + c + left);
        uint8_t ch = Screen.cells[at], attr = Screen.cells[at + 1];
        if (valid_ && shown_[at] == ch && shown_[at + 1] == attr) continue;
        shown_[at] = ch;
        shown_[at + 1] = attr;
        DrawCell(r, c, ch, attr);
      }
    valid_ = true;
    DrawNote(note, noteAt);
    curses->wmove(Stdscr(), std::min(Screen.row - top, rows - 1), std::min(Screen.col - left, cols - 1));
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
    WriteAll(palette_.OwnColoursBack());
    if (printAtEnd_) {
      // The last screen as text on the restored terminal, so it stays readable after the
      // end; cut to the terminal's width, as the terminal would wrap it.
      std::string text = ScreenText(utf8_, width, palette_.foregrounds > 0);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
    if (!cutTo_.empty())
      Diagnostic(Format(_("the terminal (%s) was smaller than the 80x25 screen: the view followed the cursor and hid "
                          "part of it"),
                        cutTo_.c_str()));
  }
  bool HoldsTerminal() const override { return active_; }

  bool Note(std::string_view utf8, bool lasting) override {
    if (!active_) return false;
    note_.clear();
    size_t i = 0;
    for (char32_t c; DecodeUtf8(utf8, i, c) > 0;) note_ += wchar_t(c);
    noteUntil_ = lasting ? INT64_MAX : MonotonicMs() + kNoteMs;
    valid_ = false;  // what a note covered, or will cover, is drawn again
    dirty_ = true;
    return true;
  }

 private:
  static constexpr int64_t kNoteMs = 5000;

  // The note's lines, wrapped at blanks to the terminal's width: at most half the view's rows.
  std::vector<std::wstring> WrappedNote(int rows) const {
    std::vector<std::wstring> wrapped;
    size_t width = size_t(Cols());
    for (size_t at = 0; at < note_.size() && int(wrapped.size()) < std::max(1, rows / 2);) {
      size_t end = std::min(note_.size(), at + width);
      if (end < note_.size())
        if (size_t blank = note_.rfind(L' ', end); blank != std::wstring::npos && blank > at) end = blank;
      wrapped.push_back(note_.substr(at, end - at));
      wrapped.back().resize(width, L' ');
      at = end;
      while (at < note_.size() && note_[at] == L' ') ++at;
    }
    return wrapped;
  }

  // The note's lines from terminal row first on, in light grey on blue (reversed without colours).
  void DrawNote(const std::vector<std::wstring>& note, int first) {
    short pair = palette_.foregrounds ? palette_.Pair(7, 1) : 0;
    for (size_t r = 0; r < note.size(); ++r)
      for (size_t c = 0; c < note[r].size(); ++c) {
        wchar_t text[2] = {note[r][c], 0};
        cchar_t cell;
        curses->setcchar(&cell, text, palette_.foregrounds ? A_NORMAL : A_REVERSE, pair, nullptr);
        if (curses->wmove(Stdscr(), first + int(r), int(c)) != ERR) curses->wadd_wch(Stdscr(), &cell);
      }
  }

  static bool HidesText(int top, int left, int rows, int cols) {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) {
        bool shown = r >= top && r < top + rows && c >= left && c < left + cols;
        if (!shown && ScreenChar(r, c) != ' ' && ScreenChar(r, c) != 0) return true;
      }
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
  TerminalColours palette_;
  bool printAtEnd_ = false;
  bool active_ = true;
  bool dirty_ = true;
  bool valid_ = false;  // shown_ holds what the terminal shows from row top_, column left_ on
  int top_ = 0;
  int left_ = 0;
  int beeps_ = 0;
  std::string cutTo_;  // the size of a terminal too small for the screen, once there was one
  std::wstring note_;  // shown over the screen until noteUntil_
  int64_t noteUntil_ = 0;
  int noteAt_ = -1;  // the terminal row the note was drawn from
  uint8_t shown_[kVideoTextBytes] = {};
};

class TerminalKeys final : public KeyInput {
 public:
  TerminalKeys(TerminalRenderer* renderer, bool utf8) : renderer_(renderer), utf8_(utf8) {}

  bool Poll(Key& key, int timeoutMs) override {
    int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
      int typed = Next(int(std::max<int64_t>(0, deadline - MonotonicMs())));
      if (typed == ERR) return false;  // time is up, or a signal came
      if (typed == KEY_RESIZE) {
        renderer_->Resized();
        renderer_->Refresh();
      } else if (typed >= KEY_MIN ? CursesKey(typed, key) : BytesKey(typed, key)) {
        if (!HoldsTheProgram(key)) return true;
        HoldUntilNextKey(*this);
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
    PcKey pc = PcKey::kNone;
    int mods = 0;
    switch (code) {
      case KEY_UP: pc = PcKey::kUp; break;
      case KEY_DOWN: pc = PcKey::kDown; break;
      case KEY_LEFT: pc = PcKey::kLeft; break;
      case KEY_RIGHT: pc = PcKey::kRight; break;
      case KEY_HOME:
      case KEY_A1: pc = PcKey::kHome; break;
      case KEY_END:
      case KEY_C1: pc = PcKey::kEnd; break;
      case KEY_PPAGE:
      case KEY_A3: pc = PcKey::kPageUp; break;
      case KEY_NPAGE:
      case KEY_C3: pc = PcKey::kPageDown; break;
      case KEY_IC: pc = PcKey::kInsert; break;
      case KEY_DC: pc = PcKey::kDelete; break;
      case KEY_BTAB:
        pc = PcKey::kTab;
        mods = kModShift;
        break;
      case KEY_ENTER: pc = PcKey::kEnter; break;
      case KEY_BACKSPACE: pc = PcKey::kBackspace; break;
      default:
        if (code < KEY_F(1) || code > KEY_F(12)) return false;  // a key the PC keyboard does not have
        pc = FunctionKey(code - KEY_F0);
    }
    key = PcKeyCode(pc, mods);
    return true;
  }

  // What was typed next, as wgetch answers (a byte, a KEY_ code or ERR): a byte taken back
  // by BytesKey first, then the terminal's.
  int Next(int timeoutMs) {
    if (!takenBack_.empty()) {
      int typed = takenBack_.front();
      takenBack_.erase(takenBack_.begin());
      return typed;
    }
    curses->wtimeout(Stdscr(), timeoutMs);
    return curses->wgetch(Stdscr());
  }

  // Curses gives the keys its terminal description lists as KEY_ codes, everything else
  // byte by byte (wget_wch would drop the bytes that are no character: 8-bit meta). The
  // bytes of one key came at once, with the first: the rest is read without waiting and the
  // key decoded as one typed on a plain terminal is. That is how an Esc sequence of a key
  // the description lacks (TERM naming another terminal, such as xterm's inside tmux or
  // screen, where Home sends "Esc [ 1 ~") and Alt+x (Esc x) are read. Curses has already
  // waited its escape delay for what follows an Esc. Whatever belongs to no key is taken
  // back for the next Poll; a sequence of no PC key is dropped.
  bool BytesKey(int first, Key& key) {
    std::string bytes(1, char(first));
    int after = ERR;  // what ended the key's bytes
    size_t used;
    while ((used = DecodeTtyKey(bytes, utf8_, false, key)) == 0) {
      after = Next(0);
      if (after == ERR || after >= KEY_MIN) {
        used = DecodeTtyKey(bytes, utf8_, true, key);
        break;
      }
      bytes += char(after);
      after = ERR;
    }
    std::vector<int> back(bytes.begin() + ptrdiff_t(used), bytes.end());
    for (int& b : back) b = uint8_t(b);
    if (after != ERR) back.push_back(after);
    takenBack_.insert(takenBack_.begin(), back.begin(), back.end());
    return key.code != 0 || key.scan != 0;
  }

  TerminalRenderer* renderer_;
  bool utf8_;
  std::vector<int> takenBack_;  // oldest first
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

// What a capability's string sends, padding taken out as tputs does.
std::string sentBytes;
std::string Sent(const char* cap) {
  sentBytes.clear();
  curses->tputs(cap, 1, [](int c) {
    sentBytes += char(c);
    return 0;
  });
  return sentBytes;
}

const char* Capability(const char* name) {
  const char* cap = curses->tigetstr(name);
  return cap && cap != reinterpret_cast<char*>(-1) ? cap : nullptr;
}

std::string CapabilityBytes(std::initializer_list<const char*> names) {
  std::string bytes;
  for (const char* name : names)
    if (const char* cap = Capability(name)) bytes += Sent(cap);
  return bytes;
}

// What endwin sends to give the terminal back, in its order: attributes and colours off,
// the cursor shown, the keypad in its normal mode, the alternate screen left.
std::string GiveBackBytes() { return CapabilityBytes({"sgr0", "op", "cnorm", "rmkx", "rmcup"}); }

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
    Diagnostic(Format(_("the full-screen view needs ncursesw (%s), which cannot be loaded: the console is a plain "
                        "stream"),
                      kCursesLibrary));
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
  curses->set_escdelay(kEscapeDelayMs);  // what follows an Esc within it: Alt and a key
  TerminalColours palette;
  if (colour) palette.Start();
  auto renderer = std::make_unique<TerminalRenderer>(screen, utf8, palette, leaveScreen);
  auto keys = std::make_unique<TerminalKeys>(renderer.get(), utf8);
  if (modesKnown) GiveBackAtCrash(STDOUT_FILENO, shellModes, GiveBackBytes());
  ConsoleAttach(std::move(renderer), std::move(keys));
  return true;
}
