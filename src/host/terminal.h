// The console on a real terminal: a full-screen 80x25 view of the screen model (ncursesw)
// and its keyboard.
#pragma once
#include <termios.h>

#include <memory>
#include <string>

#include "machine/console.h"

// True when standard output is a terminal the full-screen view can be drawn on: one that
// addresses the cursor, in a locale that speaks the character set (which it sets).
bool TerminalCanShowScreen(bool utf8);
// Sets the terminal up and attaches the terminal renderer and keyboard to the console; for a
// terminal TerminalCanShowScreen accepted. False when it cannot be set up; nothing is changed
// then. leaveScreen: at the end, the last screen is printed on the restored terminal.
bool AttachTerminalConsole(bool utf8, bool colour, bool leaveScreen);

// Keys from a terminal in stream mode (standard input a terminal, output not): raw keys,
// escape sequences turned into scan codes.
std::unique_ptr<KeyInput> MakeTtyInput(int fd, bool utf8);
// What a fault gives back to the terminal before the process dies (see AtCrash): bytes
// written to fd (leaving the alternate screen, the cursor shown, attributes off), then its
// modes. Set while the terminal is held, cleared when it is given back in the ordinary way.
void GiveBackAtCrash(int fd, const termios& modes, const std::string& bytes);
// More bytes for a fault to write (the terminal's own colours back), once they are due.
void AlsoGiveBackAtCrash(const std::string& bytes);
void NothingToGiveBackAtCrash();

// Ctrl+Z as a key: off, the terminal's suspend character no longer stops the process and
// byte 26 comes through; on, it is what it was.
void SetSuspendKey(int fd, bool on);
