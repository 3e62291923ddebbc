#include "machine/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "machine/cp866.h"

std::string SystemName(std::string_view cp866) {
  std::string s(cp866);
  for (char& c : s)
    if (c == '\\') c = '/';
  return Cp866ToUtf8(s);
}

namespace {

// The entry of `dir` (a prefix ending in '/', or empty for the current directory) whose
// name is `name` but for the case of ASCII letters; `name` itself when there is none.
std::string EntryLike(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ExistingSpelling(const std::string& path) {
  if (Exists(path)) return path;
  // Each part of the path in turn, the directories as well as the file.
  std::string out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!part.empty() && !Exists(out + part)) part = EntryLike(out, part);
    out += part;
    if (slash == std::string::npos) break;
    out += '/';
    at = slash + 1;
  }
  return Exists(out) ? out : path;
}

std::string DosFilePath(std::string_view cp866) { return ExistingSpelling(SystemName(cp866)); }
