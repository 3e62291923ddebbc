#include "loader/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

#include "machine/console.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

constexpr char kTextEnd = 26;

[[noreturn]] void ReadFailed(const std::string& name, int err) {
  RunTimeError(RunError::ReadFailed, Format(_("reading %s: %s"), name.c_str(), std::strerror(err)));
}

TextOverlay overlay = nullptr;

void CutAtTextEnd(std::string& text) {
  size_t end = text.find(kTextEnd);
  if (end != std::string::npos) text.resize(end);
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
      int err = errno;
      close(fd);
      ReadFailed(name, err);
    }
    if (n == 0) break;
    text.append(buffer, size_t(n));
  }
  if (close(fd) != 0 && errno != EINTR) ReadFailed(name, errno);
  CutAtTextEnd(text);
}

// Counts the ends of each kind, and reads the text by what most of them are; a tie is read
// as the system reads its files.
void CountLineEnds(TextFile& file) {
  const std::string& t = file.text;
  LineEndCounts& n = file.ends;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') {
      bool pair = i + 1 < t.size() && t[i + 1] == '\n';
      ++(pair ? n.crLf : n.cr);
      i += pair;
    } else if (t[i] == '\n') {
      ++n.lf;
    }
  }
  file.crEnds = n.lf <= n.crLf + n.cr;
}

}  // namespace

void SetTextOverlay(TextOverlay given) { overlay = given; }

bool OpenTextFile(const std::string& name, TextFile& file) {
  file = TextFile{};
  if (!name.empty() && overlay && overlay(name, file.text)) {
    // The file's identity when it exists, else one of the name's own, to notice a text
    // including itself.
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
      file.device = st.st_dev;
      file.inode = st.st_ino;
    } else {
      file.inode = ino_t(std::hash<std::string>{}(name) | 1);
    }
    CutAtTextEnd(file.text);
  } else if (name.empty()) {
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
      int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
      close(fd);
      errno = err;
      return false;
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    ReadWhole(fd, name, file.text);
  }
  CountLineEnds(file);
  return true;
}

std::string ReadTextLine(TextFile& file) {
  const std::string& t = file.text;
  size_t stop = file.crEnds ? t.find('\r', file.pos) : t.find_first_of("\r\n", file.pos);
  if (stop == std::string::npos) stop = t.size();
  std::string line = t.substr(file.pos, stop - file.pos);
  file.pos = stop;
  if (file.pos < t.size() && t[file.pos++] == '\r' && file.pos < t.size() && t[file.pos] == '\n') ++file.pos;
  return line;
}

int TextLineAt(const TextFile& file, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at && i < file.text.size(); ++i)
    line += EndsLine(file, file.text[i]) && !(file.text[i] == '\n' && i > 0 && file.text[i - 1] == '\r');
  return line;
}

std::string LineEndMix(const TextFile& file, size_t& at) {
  const LineEndCounts& n = file.ends;
  if (n.lf == 0 || n.crLf + n.cr == 0) return {};
  // The first end of the kind the reading does not follow: where it may not be what was meant.
  const std::string& t = file.text;
  for (at = 0; at < t.size(); ++at)
    if (file.crEnds ? t[at] == '\n' && (at == 0 || t[at - 1] != '\r') : t[at] == '\r') break;
  std::pair<int, const char*> kinds[] = {{n.crLf, "CR LF"}, {n.cr, "CR"}, {n.lf, "LF"}};
  std::stable_sort(std::begin(kinds), std::end(kinds), [](auto& a, auto& b) { return a.first > b.first; });
  std::string counts;
  for (auto [count, kind] : kinds)
    if (count > 0) counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  return Format(file.crEnds ? _("the line ends are mixed (%s); read with CR line ends, where a LF alone stays inside "
                                "its line")
                            : _("the line ends are mixed (%s); each ends a line"),
                counts.c_str());
}
