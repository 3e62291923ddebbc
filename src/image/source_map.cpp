/*
 * Keeps ranges of code positions, each with a file number and source line, and answers both ways:
 * position to source by binary search, source to position by a full scan.
 */
#include "image/source_map.h"

#include <algorithm>
#include <vector>

namespace {

struct Place {
  CodePos start;
  CodePos end;
  int file;
  int line;
};
// Stored in image order, so a lookup is a binary search.
std::vector<Place> places;
std::vector<std::string> files;

}  // namespace

int SourceMapFile(const std::string& name) {
  files.push_back(name);
  return int(files.size()) - 1;
}

void RecordPlace(CodePos start, CodePos end, int file, int line) { places.push_back({start, end, file, line}); }

bool LocateCode(CodePos p, SourcePlace& place) {
  // Finds the first place starting after p, so only the one before can hold it: with starts 1 and
  // 6, p = 5 gives the first.
  auto it = std::upper_bound(places.begin(), places.end(), p, [](CodePos v, const Place& e) { return v < e.start; });
  if (it == places.begin()) return false;
  --it;
  if (p > it->end) return false;
  place.file = files[size_t(it->file)];
  place.line = it->line;
  return true;
}

bool FindStoredLine(const std::string& file, int line, CodePos& at, int& found) {
  bool any = false;
  for (const Place& e : places) {
    // Keeps the smallest line not below the one asked for; on a tie the place recorded first
    // stays.
    if (files[size_t(e.file)] != file || e.line < line || (any && e.line >= found)) continue;
    any = true;
    at = e.start + 1;
    found = e.line;
  }
  return any;
}

std::string MainSourceFile() { return files.empty() ? std::string() : files.front(); }

void ResetSourceMap() {
  places.clear();
  files.clear();
}
