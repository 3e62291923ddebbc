// The console on a real terminal: a full-screen 80x25 view of the screen model (ncursesw)
// and its keyboard.
#pragma once
#include <memory>

#include "devices/console.h"

// Sets the terminal up and attaches the terminal renderer and keyboard to the console.
// False when the terminal cannot be used; nothing is changed then.
bool AttachTerminalConsole(bool utf8, bool colour);

// Keys from a terminal in stream mode (standard input a terminal, output not): raw keys,
// escape sequences turned into scan codes.
std::unique_ptr<KeyInput> MakeTtyInput(int fd, bool utf8);
// Ctrl+Z as a key: off, the terminal's suspend character no longer stops the process and
// byte 26 comes through; on, it is what it was.
void SetSuspendKey(int fd, bool on);
