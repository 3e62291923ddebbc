/*
 * Reads a source whole, cuts it at the first byte 26 and hands it out line by line. OpenTextFile
 * starts from a fresh TextFile and settles the line end once for the whole text; ReadTextLine then
 * only moves pos forward. A failed open returns false, while a failed read ends in RunTimeError.
 */
#include "loader/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/console.h"
#include "machine/process.h"

namespace {

constexpr char kTextEnd = 26;

[[noreturn]] void ReadFailed(const std::string& name, int err) {
  RunTimeError(RunError::ReadFailed, "reading " + name + ": " + std::strerror(err));
}

void ReadWhole(int fd, const std::string& name, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      if (BreakPending) EndByPendingSignal();  // a pipe (a named one) may wait for ever
      continue;
    }
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      int err = errno;
      close(fd);
      ReadFailed(name, err);
    }
    if (n == 0) break;
    text.append(buffer, size_t(n));
  }
  if (close(fd) != 0 && errno != EINTR) ReadFailed(name, errno);
  size_t end = text.find(kTextEnd);
  if (end != std::string::npos) text.resize(end);
}

}  // namespace

bool OpenTextFile(const std::string& name, TextFile& file) {
  file = TextFile{};
  if (name.empty()) {
    file.text = ConsoleReadText(file.typed);
  } else {
    // Opening a named pipe waits for its writer, maybe for ever: the screen shows the wait.
    struct stat st {};
    if (stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) ConsoleRefresh();
    int fd;
    while ((fd = open(name.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR)
      if (BreakPending) EndByPendingSignal();
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      // A successful fstat sets no errno, so a directory needs its own code.
      int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
      close(fd);
      errno = err;
      return false;
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    ReadWhole(fd, name, file.text);
  }
  // One CR anywhere decides: "a\r\nb\nc" gives the lines "a" and "b\nc".
  file.crEnds = file.text.find('\r') != std::string::npos;
  return true;
}

std::string ReadTextLine(TextFile& file) {
  const std::string& t = file.text;
  char end = file.crEnds ? '\r' : '\n';
  size_t stop = t.find(end, file.pos);
  // A last line without an end runs to the text's end, where TextEnded turns true.
  if (stop == std::string::npos) stop = t.size();
  std::string line = t.substr(file.pos, stop - file.pos);
  file.pos = stop;
  if (file.pos < t.size()) {
    ++file.pos;
    if (file.crEnds && file.pos < t.size() && t[file.pos] == '\n') ++file.pos;
  }
  return line;
}
