// TEMPORARY until the terminal renderer lands.
#include "platform/terminal.h"
#include "platform/stream_console.h"
bool AttachTerminalConsole(bool, bool) { return false; }
std::unique_ptr<KeyInput> MakeTtyInput(int fd, bool utf8) { return MakeStreamInput(fd, utf8); }
