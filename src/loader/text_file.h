// Source text files as the loader reads them: whole, up to byte 26, split into lines.
#pragma once
#include <sys/types.h>

#include <string>

// A text's line ends by kind; a CR LF is one end.
struct LineEndCounts {
  int crLf = 0, cr = 0, lf = 0;  // CR LF, a CR alone, a LF alone
};

struct TextFile {
  std::string text;  // the bytes before the first byte 26
  size_t pos = 0;    // next byte to read
  // Unless LFs alone outnumber the ends with a CR: a LF alone stays inside its line, as in
  // the system's own files. Otherwise every end ends a line, a LF alone too.
  bool crEnds = true;
  LineEndCounts ends;
  bool typed = false;  // typed at the keyboard, so code page 866 already
  dev_t device = 0;    // identity of the opened file, to notice a file including itself
  ino_t inode = 0;
};

// Opens and reads the named file. The empty name is standard input, read through the
// console up to byte 26 or the end, so that the rest stays for the program's own input.
// False (errno telling why) when it cannot be opened or is a directory. A read error after
// a successful open is fatal.
bool OpenTextFile(const std::string& name, TextFile& file);
// Texts that stand in for files (an editor's unsaved documents): while an overlay is set,
// OpenTextFile asks it first, and a name it answers (true, with the text) is read from there.
// ResetLoader takes it away.
using TextOverlay = bool (*)(const std::string& name, std::string& text);
void SetTextOverlay(TextOverlay overlay);
// True when no line is left: at the physical end or before byte 26.
inline bool TextEnded(const TextFile& file) { return file.pos >= file.text.size(); }
// The next line without its end. A LF right after a CR belongs to the end; with CR line
// ends any other LF stays in the line. The whole line: the caller keeps what it needs.
std::string ReadTextLine(TextFile& file);
// True for a CR, and for a LF when a LF alone ends a line (so for both bytes of a CR LF
// then).
inline bool EndsLine(const TextFile& file, char byte) { return byte == '\r' || (byte == '\n' && !file.crEnds); }
// The line (from 1) that holds byte `at` of the text.
int TextLineAt(const TextFile& file, size_t at);
// When the text has both LF alone and ends with a CR, what the mix is and how it is read,
// and where (byte offset) the first end of the kind the reading does not follow is; empty
// otherwise.
std::string LineEndMix(const TextFile& file, size_t& at);
