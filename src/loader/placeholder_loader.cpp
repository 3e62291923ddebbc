// TEMPORARY until the real loader lands.
#include "core/machine_state.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include <fstream>
#include <sstream>
std::string NormaliseLine(const std::string& line) {
  // Without a ';', find gives npos and substr keeps the whole line.
  std::string s = line.substr(0, line.find(';'));
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}
void AppendLine(const std::string& line) {
  // CodeLen is the last used position, hence the increment first: from CodeLen 1, "AB" puts 10,
  // 'A', 'B' at 2 to 4.
  SetCodeByte(++CodeLen, 10);
  for (char c : line) SetCodeByte(++CodeLen, uint8_t(c));
}
void LoadSource(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss; ss << f.rdbuf();
  std::string all = ss.str(), line;
  // CR and LF each end a line; the empty line this makes of CR LF is dropped.
  for (char c : all) { if (c == '\r' || c == '\n') { auto n = NormaliseLine(line); if (!n.empty()) AppendLine(n); line.clear(); } else line += c; }
  auto n = NormaliseLine(line); if (!n.empty()) AppendLine(n);
}
bool LocateCode(CodePos, SourcePlace&) { return false; }
void ResetSourceMap() {}
void ResolveLabels() {}
