// The console as a plain byte stream (pipes, files, tests) and keys from a byte stream.
#pragma once
#include <memory>

#include "machine/console.h"

// Output to fd: CP866 bytes transcoded to UTF-8 (or passed as they are), CR LF as one LF,
// colours as escape codes only when asked.
std::unique_ptr<ConsoleRenderer> MakeStreamRenderer(int fd, bool utf8, bool colour);
// Input from fd: a key is the next character, a line the next line; at the end of input a
// key reads as 26 and a line as an empty line.
std::unique_ptr<KeyInput> MakeStreamInput(int fd, bool utf8);
