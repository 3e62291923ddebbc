// ncursesw, opened on first use instead of linked: only the full-screen view on a terminal
// needs it (with libtinfo beneath it), while programs whose output goes to a pipe or a file,
// and every run with --stream, never load it. The headers are used for types, constants
// and the macros that only compute (COLOR_PAIR, KEY_F, A_BOLD).
#pragma once

#include <curses.h>
#include <term.h>

// The functions and variables the terminal uses, each as curses->name: a function called
// as it is named, a variable through its address (*curses->LINES). Only true functions:
// what curses.h gives as a macro on stdscr (erase, move, timeout, get_wch) is called as
// the function on a window that it stands for (werase, wmove, wtimeout, wget_wch).
// clang-format off
#define ZIRKO_CURSES_ENTRIES(X)                                                                \
  X(setupterm) X(del_curterm) X(tigetstr) X(tputs) X(newterm) X(set_term) X(delscreen)         \
  X(endwin) X(cbreak) X(noecho) X(nonl) X(keypad) X(intrflush) X(set_escdelay)                 \
  X(def_prog_mode) X(has_colors) X(start_color) X(init_pair) X(wbkgdset) X(beep) X(werase)     \
  X(can_change_color) X(tiparm)                                                                \
  X(wmove) X(setcchar) X(wadd_wch) X(wnoutrefresh) X(doupdate) X(wtimeout) X(wget_wch)         \
  X(wgetch)                                                                                    \
  X(newwin) X(delwin) X(wtouchln) X(waddnstr) X(wattr_on) X(wattr_off) X(wclrtoeol)          \
  X(cur_term) X(stdscr) X(LINES) X(COLS) X(COLORS) X(COLOR_PAIRS)
// clang-format on

struct CursesFunctions {
#define ZIRKO_CURSES_MEMBER(name) decltype(&::name) name;
  ZIRKO_CURSES_ENTRIES(ZIRKO_CURSES_MEMBER)
#undef ZIRKO_CURSES_MEMBER
};

// The name the library is opened by, for messages.
inline constexpr const char* kCursesLibrary = "libncursesw.so.6";

// Loads the library on the first call and keeps it to the end of the process; nullptr
// when it or one of its entries is missing, and then every later call says so without
// trying again.
const CursesFunctions* Curses();
// A table of stand-ins that Curses() gives from then on in place of the library: the fuzz
// target of the terminal view draws on a screen of its own with it. Set before the first call.
void ReplaceCurses(const CursesFunctions* table);
