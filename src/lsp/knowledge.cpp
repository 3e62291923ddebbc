/*
 * Builds the Markdown an editor shows for one character of a source line, and the completion list
 * for service numbers. Three constant tables hold the services, the statements and the operators;
 * their texts are marked for translation with N_ and translated only when a text is built, so they
 * follow the language set by then. DescribeAt picks the table or the literal reader that fits the
 * position, and ServiceCompletions walks the service table. Nothing here keeps state between
 * calls.
 */
#include "lsp/knowledge.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "interp/services.h"
#include "machine/cp866.h"
#include "machine/messages.h"

namespace {

struct ServiceInfo {
  const char* name;
  int number;
  const char* meaning;
};
// The list of services lives in ZIRKO_SERVICES alone; each entry becomes one row here, its name
// turned into a string.
constexpr ServiceInfo kServices[] = {
#define ZIRKO_SERVICE_INFO(name, number, meaning) {#name, number, meaning},
    ZIRKO_SERVICES(ZIRKO_SERVICE_INFO)
#undef ZIRKO_SERVICE_INFO
};

// The arguments a service's meaning names: A up to the last letter it mentions.
int ArgumentCount(std::string_view meaning) {
  int count = 0;
  for (size_t i = 0; i < meaning.size(); ++i) {
    char c = meaning[i];
    // A letter counts only when no other letter touches it, so the A of "Add" is no argument. A
    // meaning that names A and C but not B still gives 3, as the highest letter decides.
    bool alone = (i == 0 || !std::isalpha(uint8_t(meaning[i - 1]))) &&
                 (i + 1 == meaning.size() || !std::isalpha(uint8_t(meaning[i + 1])));
    if (c >= 'A' && c <= 'E' && alone) count = std::max(count, c - 'A' + 1);
  }
  return count;
}

// Shows the call with its letters as placeholders: two arguments give `(A,B)`, none gives empty
// brackets.
std::string ServiceText(const ServiceInfo& s) {
  std::string args;
  for (int k = 0; k < ArgumentCount(s.meaning); ++k) args += std::string(k ? "," : "") + char('A' + k);
  return Format(_("service %d `%s` `~(%d)(%s)`: %s"), s.number, s.name, s.number, args.c_str(), _(s.meaning));
}

struct StatementKind {
  char first;
  const char* what;
};
constexpr StatementKind kStatements[] = {
    {'$', N_("store `$(address)(values)`: the values into the cells from the address on")},
    {'P', N_("push `P(values)`: the values onto the parameter stack")},
    {'M', N_("move `M(to segment, to offset, from segment, from offset, count)`: bytes of memory")},
    {'[', N_("print `[text]`: the text on the console")},
    {'#', N_("jump `#<Name>`, `#(condition)<Name>`: to the label, when the condition is 0 or absent")},
    {'*', N_("call `*(condition)[arguments]<Name>`: the procedure at the label")},
    {'?', N_("save `?[addresses]`: the cells' values, given back at the return")},
    {'~', N_("service `~(number)(arguments)`")},
    {'{', N_("label `{Name}`: where jumps and calls to `<Name>` go on; does nothing")},
    {'=', N_("procedure head `={Name}=`: a label; does nothing")},
};

// The signed number in each text is the change in the count of cells: a new cell is +1, an
// addition -1, a complement 0.
struct OperatorInfo {
  char byte;
  const char* what;
};
constexpr OperatorInfo kOperators[] = {
    {',', N_("new cell, +1: a new top cell holding 0")},
    {'^', N_("new cell, +1: a new top cell holding 0")},
    {'+', N_("add, -1: U + T")},
    {'-', N_("subtract, -1: U - T")},
    {'*', N_("multiply, -1: the low 16 bits of U x T")},
    {'/', N_("divide, -1: U / T, truncated towards 0")},
    {'%', N_("remainder, -1: U - (U / T) x T")},
    {'&', N_("power, -1: T raised to the power U")},
    {'.', N_("bitwise and, -1: U and T")},
    {'\\', N_("bitwise or, -1: U or T")},
    {'#', N_("exclusive or, -1: U xor T")},
    {':', N_("complement, 0: not T, bit by bit")},
    {'|', N_("logical not, 0: 1 if T is 0, else 0")},
    {'!', N_("sign, 0: 1, 0 or -1")},
    {'@', N_("square root, 0: the integer nearest to the root of T")},
    {'?', N_("random, 0: a random number 0..T-1")},
    {'$', N_("fetch, 0: the value of cell T")},
    {'S', N_("data segment, 0: 8192 (2000h)")},
    {'P', N_("pass a parameter, 0: a copy of T onto the parameter stack")},
    {'G', N_("take a parameter, 0: the top of the parameter stack replaces T")},
    {'"', N_("indirect, -1: drops T, then applies the operator whose byte is T's low byte")},
};

// Capital hexadecimal digits only: a small letter ends a based literal.
bool IsDigitOf(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Keeps the low 16 bits and reads them as signed, as well as in hexadecimal: 40000 is shown as
// "-25536 (9C40h)".
std::string ValueText(long value) {
  int16_t v = int16_t(uint16_t(value & 0xFFFF));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%04Xh", unsigned(uint16_t(v)));
  return std::to_string(v) + " (" + hex + ")";
}

// The bracket the character at `col` stands in, '(' or '[' and the bracket's place; 0 outside.
char EnclosingBracket(const std::string& line, size_t col, size_t& open) {
  // Brackets are followed one level deep: any closing one leads outside. Brackets in quotes do not
  // count, and a position in quotes yields the quote itself as a third result. The place in `open`
  // means something only when a bracket is returned.
  char inside = 0;
  bool quoted = false;
  for (size_t i = 0; i < col && i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      quoted = c != '\'';
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '(' || c == '[') {
      inside = c;
      open = i;
    } else if (c == ')' || c == ']') {
      inside = 0;
    }
  }
  return quoted ? '\'' : inside;
}

// Gives the text for the literal that covers `col` and sets `range` to the whole of it; empty when
// there is none. The caller must have checked that `col` lies inside the line.
std::string Literal(const std::string& line, size_t col, const Span& at, Span& range) {
  size_t start = col, end = col;
  long value = 0;
  if (std::isdigit(uint8_t(line[col])) || line[col] == '~' || IsDigitOf(line[col])) {
    // A based literal: '~', a base letter, digits 0-9 and A-F.
    size_t tilde = line.rfind('~', col);
    if (tilde != std::string::npos && tilde + 1 < line.size()) {
      size_t k = tilde + 2;
      while (k < line.size() && IsDigitOf(line[k])) ++k;
      // The nearest '~' to the left may belong to an earlier literal. In `~H1F+12` the based one
      // ends before the '+', so a cursor on the 12 falls through to the decimal reading.
      if (col < k) {
        int base = FoldByte(uint8_t(line[tilde + 1])) == 'H' ? 16 : 2;
        // For `~H1F` the value goes 1, then 1 x 16 + 15 = 31. Cutting to 16 bits at each digit
        // keeps a long literal from overflowing.
        for (size_t i = tilde + 2; i < k; ++i)
          value = value * base + (line[i] <= '9' ? line[i] - '0' : line[i] - 'A' + 10), value &= 0xFFFF;
        range = {at.path, at.line, int(tilde), int(k - tilde)};
        return Format(_("literal %s"), ValueText(value).c_str());
      }
    }
  }
  if (!std::isdigit(uint8_t(line[col]))) return {};
  while (start > 0 && std::isdigit(uint8_t(line[start - 1]))) --start;
  while (end < line.size() && std::isdigit(uint8_t(line[end]))) ++end;
  // Decimal literals wrap in the same way: 65537 becomes 1.
  for (size_t i = start; i < end; ++i) value = (value * 10 + (line[i] - '0')) & 0xFFFF;
  range = {at.path, at.line, int(start), int(end - start)};
  std::string text = Format(_("literal %s"), ValueText(value).c_str());
  size_t open = 0;
  // True for the 1 in `$(1)(65)`: the bracket follows a '$' that starts the line, and the number
  // runs up to the closing bracket. Elsewhere a plain 1 or 2 is just a value, unless a '$' right
  // after it fetches the cell.
  bool storeAddress = EnclosingBracket(line, start, open) == '(' && open > 0 && line[open - 1] == '$' &&
                      line.find_first_not_of(" \t") == open - 1 && line.find(')', open) == end;
  bool fetched = end < line.size() && line[end] == '$';
  if ((value == 1 || value == 2) && (storeAddress || fetched))
    text += std::string("\n\n") +
            (value == 1 ? _("cell 1 is the console's character port: a write shows one character, a read waits "
                            "for one key")
                        : _("cell 2 is the console's number port: a write shows a signed number and a line end, "
                            "a read takes a typed number"));
  return text;
}

}  // namespace

// The cases go from the narrowest to the widest: a service's number, the first character of the
// line, a literal, an operator. An empty result means there is nothing to say, and `range` is then
// not to be used.
std::string DescribeAt(const std::string& line, const std::string& stored, const Span& at, Span& range) {
  size_t col = size_t(at.col);
  if (col >= line.size()) return {};
  size_t first = line.find_first_not_of(" \t");
  // The number of a service.
  if (first != std::string::npos && line.compare(first, 2, "~(") == 0) {
    size_t close = line.find(')', first);
    if (close != std::string::npos && col > first + 1 && col < close) {
      std::string number = line.substr(first + 2, close - first - 2);
      // The numbers are compared as text, so 07 does not find service 7; such a number goes on to
      // the cases below.
      for (const ServiceInfo& s : kServices)
        if (number == std::to_string(s.number)) {
          range = {at.path, at.line, int(first + 2), int(close - first - 2)};
          return ServiceText(s);
        }
    }
  }
  if (col == first) {
    range = {at.path, at.line, int(col), 1};
    char c = char(FoldByte(uint8_t(line[col])));
    // Comes before the table, where a '*' alone would be taken for a call.
    if (c == '*' && line.compare(col, 2, "**") == 0) return _("return `**`: back after the call");
    for (const StatementKind& k : kStatements)
      if (k.first == c) return _(k.what) + (stored.empty() ? "" : "\n\n" + Format(_("stored as `%s`"), stored.c_str()));
    return _("passed over: a line that does nothing");
  }
  size_t open = 0;
  char bracket = EnclosingBracket(line, col, open);
  if (bracket == '\'' || line[first] == '[') return {};
  if (std::string literal = Literal(line, col, at, range); !literal.empty()) return literal;
  if (bracket == '(' || bracket == '[') {
    // Only p and g are accepted as small letters; other operator letters must be capitals. The
    // text shows the character as it was typed.
    char c = line[col] == 'p' || line[col] == 'g' ? char(FoldByte(uint8_t(line[col]))) : line[col];
    for (const OperatorInfo& op : kOperators)
      if (op.byte == c) {
        range = {at.path, at.line, int(col), 1};
        return Format(_("operator `%c`, %s"), line[col], _(op.what));
      }
  }
  return {};
}

// No digit is needed yet: "~(" alone is enough, so the list can open as soon as the bracket is
// typed.
bool ServiceContext(const std::string& before) {
  size_t k = before.size();
  while (k > 0 && std::isdigit(uint8_t(before[k - 1]))) --k;
  return k >= 2 && before.compare(k - 2, 2, "~(") == 0;
}

std::vector<Completion> ServiceCompletions() {
  std::vector<Completion> out;
  for (const ServiceInfo& s : kServices) {
    // Starts after the "~(" already typed. Service 5 with two arguments gives `5)(${1:A},${2:B})`,
    // whose numbered parts the editor steps through; the last bracket is added below.
    std::string snippet = std::to_string(s.number) + ")(";
    for (int k = 0; k < ArgumentCount(s.meaning); ++k)
      snippet += std::string(k ? "," : "") + "${" + std::to_string(k + 1) + ":" + char('A' + k) + "}";
    // Kind 15 is the protocol's number for a snippet.
    out.push_back({std::to_string(s.number), 15, ServiceText(s), snippet + ")"});
  }
  return out;
}
