// The debugger's fronts: commands from a file with the answers on stderr, and the
// full-screen view on the terminal that the console's view holds.
#pragma once
#include <cstdio>
#include <memory>

#include "interp/debugger.h"

// One command a line from file (which it closes at the end); '#' starts a comment line.
std::unique_ptr<DebugFront> MakeCommandFileFront(std::FILE* file);
// The full-screen debugger; needs the console's full-screen view on the terminal
// (AttachTerminalConsole) and draws in a window of its own over it.
std::unique_ptr<DebugFront> MakeScreenFront();
