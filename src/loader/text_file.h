// Source text files as the loader reads them: whole, up to byte 26, split into lines.
#pragma once
#include <sys/types.h>

#include <string>

struct TextFile {
  std::string text;    // the bytes before the first byte 26
  size_t pos = 0;      // next byte to read
  bool crEnds = true;  // false when the text holds no CR: LF ends a line
  bool typed = false;  // typed at the keyboard, so code page 866 already
  dev_t device = 0;    // identity of the opened file, to notice a file including itself
  ino_t inode = 0;
};

// Opens and reads the named file. The empty name is standard input, read through the
// console up to byte 26 or the end, so that the rest stays for the program's own input.
// False (errno telling why) when it cannot be opened or is a directory. A read error after
// a successful open is fatal.
bool OpenTextFile(const std::string& name, TextFile& file);
// True when no line is left: at the physical end or before byte 26.
inline bool TextEnded(const TextFile& file) { return file.pos >= file.text.size(); }
// The next line without its end. With CR line ends a LF right after the CR belongs to the
// end, any other LF stays in the line. The whole line: the caller keeps what it needs.
std::string ReadTextLine(TextFile& file);
