#include "machine/catalogue.h"

#include <cctype>
#include <utility>

namespace {
constexpr uint32_t kMagic = 0x950412de;

// A recursive-descent reading of the expression that computes its value as it goes: the rule
// has no side effects, so both branches of ?: may be evaluated.
class PluralParser {
 public:
  PluralParser(std::string_view text, unsigned long n) : text_(text), n_(n) {}

  std::optional<unsigned long> Whole() {
    unsigned long value = Conditional();
    Skip();
    if (failed_ || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Skip() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Takes `token` if it comes next. Where one token begins another (< and <=), the callers ask
  // for the longer first.
  bool Take(std::string_view token) {
    Skip();
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }

  unsigned long Conditional() {
    unsigned long condition = Or();
    if (!Take("?")) return condition;
    unsigned long then = Conditional();
    if (!Take(":")) failed_ = true;
    unsigned long otherwise = Conditional();
    return condition ? then : otherwise;
  }
  unsigned long Or() {
    unsigned long value = And();
    while (Take("||")) value = (And() != 0) | (value != 0);
    return value;
  }
  unsigned long And() {
    unsigned long value = Equality();
    while (Take("&&")) value = (Equality() != 0) & (value != 0);
    return value;
  }
  unsigned long Equality() {
    unsigned long value = Relation();
    for (;;) {
      if (Take("=="))
        value = value == Relation();
      else if (Take("!="))
        value = value != Relation();
      else
        return value;
    }
  }
  unsigned long Relation() {
    unsigned long value = Sum();
    for (;;) {
      if (Take("<="))
        value = value <= Sum();
      else if (Take(">="))
        value = value >= Sum();
      else if (Take("<"))
        value = value < Sum();
      else if (Take(">"))
        value = value > Sum();
      else
        return value;
    }
  }
  unsigned long Sum() {
    unsigned long value = Product();
    for (;;) {
      if (Take("+"))
        value += Product();
      else if (Take("-"))
        value -= Product();
      else
        return value;
    }
  }
  unsigned long Product() {
    unsigned long value = Unary();
    for (;;) {
      if (Take("*")) {
        value *= Unary();
      } else if (Take("/")) {
        unsigned long by = Unary();
        value = by ? value / by : 0;
      } else if (Take("%")) {
        unsigned long by = Unary();
        value = by ? value % by : 0;
      } else {
        return value;
      }
    }
  }
  unsigned long Unary() {
    if (Take("!")) return !Unary();
    return Primary();
  }
  unsigned long Primary() {
    Skip();
    if (failed_ || at_ >= text_.size()) return failed_ = true, 0;
    char c = text_[at_];
    if (c == 'n') return ++at_, n_;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      unsigned long value = 0;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
        value = value * 10 + (text_[at_++] - '0');
      return value;
    }
    if (Take("(")) {
      unsigned long value = Conditional();
      if (!Take(")")) failed_ = true;
      return value;
    }
    failed_ = true;
    return 0;
  }

  std::string_view text_;
  unsigned long n_;
  size_t at_ = 0;
  bool failed_ = false;
};

// The value of `field=` in a header line such as "nplurals=3; plural=...;", up to the `;`.
std::optional<std::string_view> HeaderField(std::string_view line, std::string_view field) {
  for (size_t at = line.find(field); at != std::string_view::npos; at = line.find(field, at + 1)) {
    bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == ';' || line[at - 1] == ':';
    if (!starts || line.substr(at + field.size(), 1) != "=") continue;
    std::string_view value = line.substr(at + field.size() + 1);
    return value.substr(0, value.find(';'));
  }
  return std::nullopt;
}
}  // namespace

std::optional<unsigned long> PluralIndex(std::string_view expression, unsigned long n) {
  return PluralParser(expression, n).Whole();
}

Catalogue::Catalogue(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() < 20) return;
  uint32_t magic = Word(0);
  swapped_ = magic == __builtin_bswap32(kMagic);
  if (magic != kMagic && !swapped_) return;
  count_ = Word(8);
  originals_ = Word(12);
  translations_ = Word(16);
  // Both tables must lie inside the bytes for any lookup to be tried.
  for (uint32_t table : {originals_, translations_})
    if (uint64_t(table) + uint64_t(count_) * 8 > bytes_.size()) count_ = 0;
  std::optional<std::string_view> header = Lookup("");
  if (!header) return;
  std::string_view text = *header;
  size_t line = text.find("Plural-Forms:");
  if (line == std::string_view::npos) return;
  text = text.substr(line, text.find('\n', line) - line);
  std::optional<std::string_view> forms = HeaderField(text, "nplurals");
  std::optional<std::string_view> rule = HeaderField(text, "plural");
  std::optional<unsigned long> count = forms ? PluralIndex(*forms, 0) : std::nullopt;
  if (!count || !*count || !rule || !PluralIndex(*rule, 1)) return;
  pluralForms_ = *count;
  pluralRule_ = *rule;
}

uint32_t Catalogue::Word(size_t at) const {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= uint32_t(static_cast<unsigned char>(bytes_[at + i])) << (8 * i);
  return swapped_ ? __builtin_bswap32(word) : word;
}

std::optional<std::string_view> Catalogue::Entry(uint32_t table, uint32_t index) const {
  size_t at = size_t(table) + size_t(index) * 8;
  uint32_t length = Word(at), offset = Word(at + 4);
  // Each string ends in a NUL, which lets a translation be handed out as a C string.
  if (uint64_t(offset) + length >= bytes_.size() || bytes_[offset + length] != '\0') return std::nullopt;
  return std::string_view(bytes_).substr(offset, length);
}

// The originals are sorted as strcmp sorts them (bytes as unsigned), which string_view's
// comparison does too.
std::optional<std::string_view> Catalogue::Lookup(std::string_view original) const {
  uint32_t low = 0, high = count_;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    std::optional<std::string_view> key = Entry(originals_, middle);
    if (!key) return std::nullopt;
    if (*key == original) return Entry(translations_, middle);
    if (*key < original)
      low = middle + 1;
    else
      high = middle;
  }
  return std::nullopt;
}

const char* Catalogue::Find(std::string_view msgid) const {
  std::optional<std::string_view> text = Lookup(msgid);
  return text && !text->empty() ? text->data() : nullptr;
}

// A plural entry's original is "one\0many", its translation the forms one after another,
// each ending in NUL. Without a usable rule the English one: form 0 for 1, form 1 otherwise.
const char* Catalogue::FindPlural(std::string_view one, std::string_view many, unsigned long n) const {
  std::string original(one);
  original += '\0';
  original += many;
  std::optional<std::string_view> forms = Lookup(original);
  if (!forms || forms->empty()) return nullptr;
  std::optional<unsigned long> index =
      pluralRule_.empty() ? std::optional<unsigned long>(n != 1) : PluralIndex(pluralRule_, n);
  if (!index || *index >= pluralForms_) index = 0;
  std::string_view rest = *forms;
  for (unsigned long i = 0; i < *index; ++i) {
    size_t end = rest.find('\0');
    if (end == std::string_view::npos) return nullptr;
    rest.remove_prefix(end + 1);
  }
  return rest.data();
}
