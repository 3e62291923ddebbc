// The full-screen terminal view, drawn through stand-ins for ncurses onto a screen of the
// target's own. An input is a terminal (two bytes: lines 1 to 64, columns 1 to 160; a third:
// no colours, 8 or 16) and then operations on the console: bytes and text written, colours,
// line ends, cursor moves, clearing, scrolling, bytes stored into video memory, the terminal
// resized (as a key read takes the resize), refreshes. Whenever the view has been updated,
// the terminal must show the screen model: in its top-left corner as many rows and columns
// as fit, the rows around the cursor on a short terminal, each cell with its glyph, blinking
// and the colour pair of its foreground and background, the edge line beside the screen on
// a larger terminal, and the cursor inside what is shown.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/curses_library.h"
#include "host/screen_text.h"
#include "host/terminal.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/real_memory.h"

namespace {

const char* const kTarget = "fuzz_terminal";

constexpr int kMaxLines = 64, kMaxCols = 160;

struct Cell {
  wchar_t ch = L' ';
  attr_t attr = A_NORMAL;  // with the colour pair
};

// The terminal: its size, what it shows, the cursor, the colour pairs set up.
struct FakeTerminal {
  int height = 25, width = 80, colourCount = 0, pairCount = 0;
  Cell cells[kMaxLines][kMaxCols];
  int y = 0, x = 0;
  short pairFg[256] = {}, pairBg[256] = {};
  bool resizePending = false;
  bool updated = false;
} shown;

// What the table's variables point at.
WINDOW* fakeWindow = reinterpret_cast<WINDOW*>(&shown);
TERMINAL* fakeTerminal = nullptr;
char fakeScreen;
char cup[] = "\x1b[%i%p1%d;%p2%dH";

CursesFunctions Table() {
  CursesFunctions t{};
  t.setupterm = [](const char*, int, int*) { return OK; };
  t.del_curterm = [](TERMINAL*) { return OK; };
  // Cursor addressing, and no alternate screen (nothing is printed at the end).
  t.tigetstr = [](const char* name) { return std::string_view(name) == "cup" ? cup : nullptr; };
  t.tputs = [](const char*, int, int (*)(int)) { return OK; };
  t.newterm = [](const char*, FILE*, FILE*) { return reinterpret_cast<SCREEN*>(&fakeScreen); };
  t.set_term = [](SCREEN* s) { return s; };
  t.delscreen = [](SCREEN*) {};
  t.endwin = [] { return OK; };
  t.cbreak = [] { return OK; };
  t.noecho = [] { return OK; };
  t.nonl = [] { return OK; };
  t.keypad = [](WINDOW*, bool) { return OK; };
  t.intrflush = [](WINDOW*, bool) { return OK; };
  t.set_escdelay = [](int) { return OK; };
  t.def_prog_mode = [] { return OK; };
  t.has_colors = [] { return shown.colourCount > 0; };
  t.start_color = [] { return OK; };
  t.can_change_color = [] { return false; };  // the colours the pairs are checked against stay the terminal's
  t.init_pair = [](short pair, short fg, short bg) {
    if (pair <= 0 || pair >= shown.pairCount)
      FuzzFail(kTarget, "colour pair " + std::to_string(pair) + " does not exist");
    shown.pairFg[pair] = fg;
    shown.pairBg[pair] = bg;
    return OK;
  };
  t.wbkgdset = [](WINDOW*, chtype) {};
  t.beep = [] { return OK; };
  t.werase = [](WINDOW*) {
    for (auto& row : shown.cells)
      for (Cell& c : row) c = Cell{};
    return OK;
  };
  t.wmove = [](WINDOW*, int y, int x) {
    if (y < 0 || y >= shown.height || x < 0 || x >= shown.width) return ERR;
    shown.y = y;
    shown.x = x;
    return OK;
  };
  t.setcchar = [](cchar_t* cell, const wchar_t* text, attr_t attr, short pair, const void*) {
    *cell = cchar_t{};
    cell->attr = attr | COLOR_PAIR(pair);
    cell->chars[0] = text[0];
    return OK;
  };
  t.wadd_wch = [](WINDOW*, const cchar_t* cell) {
    shown.cells[shown.y][shown.x] = Cell{cell->chars[0], cell->attr};
    if (shown.x + 1 < shown.width) ++shown.x;
    return OK;
  };
  t.wnoutrefresh = [](WINDOW*) { return OK; };
  t.doupdate = [] {
    shown.updated = true;
    return OK;
  };
  t.wtimeout = [](WINDOW*, int) {};
  t.wgetch = [](WINDOW*) {
    if (!shown.resizePending) return ERR;
    shown.resizePending = false;
    return KEY_RESIZE;
  };
  t.cur_term = &fakeTerminal;
  t.stdscr = &fakeWindow;
  t.LINES = &shown.height;
  t.COLS = &shown.width;
  t.COLORS = &shown.colourCount;
  t.COLOR_PAIRS = &shown.pairCount;
  return t;
}

std::string Place(int r, int c) { return " at row " + std::to_string(r) + ", column " + std::to_string(c); }

// The curses colours a PC attribute must show in, and whether bold stands for its light half.
void CheckColours(const Cell& cell, uint8_t attr, int r, int c) {
  if (bool(cell.attr & A_BLINK) != bool(attr & 0x80)) FuzzFail(kTarget, "blinking otherwise" + Place(r, c));
  if (shown.colourCount == 0) return;
  int fg = attr & 15, bg = (attr >> 4) & 7;
  bool eight = shown.colourCount < 16;
  short wantFg = short(kAnsiColour[fg & 7] + (!eight && (fg & 8) ? 8 : 0)), wantBg = kAnsiColour[bg];
  if (eight && bool(cell.attr & A_BOLD) != bool(fg & 8)) FuzzFail(kTarget, "bold otherwise" + Place(r, c));
  int pair = PAIR_NUMBER(cell.attr);
  // Pair 0 is the terminal's own colours, which curses takes for light grey on black.
  short gotFg = pair ? shown.pairFg[pair] : 7, gotBg = pair ? shown.pairBg[pair] : 0;
  if (gotFg != wantFg || gotBg != wantBg)
    FuzzFail(kTarget, "colours " + std::to_string(gotFg) + " on " + std::to_string(gotBg) + " for attribute " +
                          std::to_string(attr) + Place(r, c));
}

void CheckCell(int r, int c, uint8_t ch, uint8_t attr) {
  const Cell& cell = shown.cells[r][c];
  if (cell.ch != wchar_t(Cp866Glyph(ch)))
    FuzzFail(kTarget, "glyph " + std::to_string(int(cell.ch)) + " for byte " + std::to_string(ch) + Place(r, c));
  CheckColours(cell, attr, r, c);
}

void CheckView() {
  shown.updated = false;
  int rows = std::min(shown.height, kScreenRows), cols = std::min(shown.width, kScreenCols);
  // A small terminal shows the rows and columns around the cursor.
  int top = std::clamp(Screen.row - rows + 1, 0, kScreenRows - rows);
  int left = std::clamp(Screen.col - cols + 1, 0, kScreenCols - cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) CheckCell(r, c, ScreenChar(r + top, c + left), ScreenAttr(r + top, c + left));
  bool right = shown.width > kScreenCols, below = shown.height > kScreenRows;
  if (right)
    for (int r = 0; r < rows; ++r) CheckCell(r, kScreenCols, 0xB3, 7);
  if (below)
    for (int c = 0; c < cols; ++c) CheckCell(kScreenRows, c, 0xC4, 7);
  if (right && below) CheckCell(kScreenRows, kScreenCols, 0xD9, 7);
  if (shown.y >= rows || shown.x >= cols) FuzzFail(kTarget, "the cursor outside the view" + Place(shown.y, shown.x));
}

void Resize(int rowByte, int colByte) {
  shown.height = 1 + rowByte % kMaxLines;
  shown.width = 1 + colByte % kMaxCols;
}

void Run(FuzzReader& in) {
  for (int ops = 0; in.More() && ops < 256; ++ops) {
    int op = in.Byte() % 10;
    if (!FuzzConsoleOp(in, op)) {
      switch (op) {
        case 7: {
          ConsoleScreenToVideoMemory();
          uint32_t at = (in.Byte() | in.Byte() << 8) % kVideoTextBytes;
          RealMemory[kVideoText + at] = in.Byte();
          ConsoleTouched();
          break;
        }
        case 8: {
          int rowByte = in.Byte(), colByte = in.Byte();
          Resize(rowByte, colByte);
          shown.resizePending = true;
          Key key;
          ConsolePeekKey(key);
          break;
        }
        case 9: ConsoleRefresh(); break;
      }
    }
    if (shown.updated) CheckView();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  static const CursesFunctions table = Table();
  ReplaceCurses(&table);
  // The terminal view sets the modes of a terminal on standard input: there is none here.
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0) FuzzFail(kTarget, "no /dev/null");
  close(null);
  if (!TerminalCanShowScreen(true)) FuzzFail(kTarget, "no UTF-8 locale for the view");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  FuzzResetState({});
  Resize(data[0], data[1]);
  static constexpr int kColours[3][2] = {{0, 0}, {8, 64}, {256, 32767}};
  shown.colourCount = kColours[data[2] % 3][0];
  shown.pairCount = kColours[data[2] % 3][1];
  shown.updated = false;
  shown.resizePending = false;
  shown.y = shown.x = 0;
  for (auto& row : shown.cells)
    for (Cell& c : row) c = Cell{L'?', A_NORMAL};  // whatever the terminal held before
  if (!AttachTerminalConsole(true, true, false)) FuzzFail(kTarget, "the view could not be set up");
  FuzzReader in{std::string_view(reinterpret_cast<const char*>(data + 3), size - 3)};
  try {
    Run(in);
  } catch (const ExitCalled&) {
  }
  ConsoleRefresh();
  if (shown.updated) CheckView();
  ConsoleShutdown();
  ConsoleAttach(nullptr, nullptr);
  return 0;
}
