#include "loader/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/process.h"

namespace {

constexpr char kTextEnd = 26;

[[noreturn]] void ReadFailed(const std::string& name, int err) {
  RunTimeError(100, "reading " + (name.empty() ? std::string("standard input") : name) + ": " + std::strerror(err));
}

// Standard input is read a byte at a time so that whatever follows byte 26 stays there for
// the program's own input.
void ReadStandardInput(std::string& text) {
  char b;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed("", errno);
    if (n == 0 || b == kTextEnd) return;
    text += b;
  }
}

void ReadWhole(int fd, const std::string& name, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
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
  struct stat st {};
  if (name.empty()) {
    if (fstat(STDIN_FILENO, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    ReadStandardInput(file.text);
  } else {
    int fd;
    do fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      close(fd);
      return false;
    }
    ReadWhole(fd, name, file.text);
  }
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.crEnds = file.text.find('\r') != std::string::npos;
  return true;
}

std::string ReadTextLine(TextFile& file) {
  const std::string& t = file.text;
  char end = file.crEnds ? '\r' : '\n';
  size_t stop = t.find(end, file.pos);
  if (stop == std::string::npos) stop = t.size();
  std::string line = t.substr(file.pos, stop - file.pos);
  file.pos = stop;
  if (file.pos < t.size()) {
    ++file.pos;
    if (file.crEnds && file.pos < t.size() && t[file.pos] == '\n') ++file.pos;
  }
  return line;
}
