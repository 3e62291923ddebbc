// A compiled message catalogue (GNU .mo) read from its bytes, and the Plural-Forms rule of its
// header: the web page's build, which has no libintl, translates through these; the native
// build uses libintl and has them only for its tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Catalogue {
 public:
  // Empty (every lookup misses) unless `bytes` is a well-formed catalogue of either byte order.
  explicit Catalogue(std::string bytes);
  // The translation of `msgid`, or nullptr.
  const char* Find(std::string_view msgid) const;
  // The form for count n of the message whose English forms are `one` and `many`, by the
  // catalogue's plural rule, or nullptr.
  const char* FindPlural(std::string_view one, std::string_view many, unsigned long n) const;

 private:
  uint32_t Word(size_t at) const;
  // The bytes of string `index` of the table at `table`, or nullopt when they lie outside.
  std::optional<std::string_view> Entry(uint32_t table, uint32_t index) const;
  std::optional<std::string_view> Lookup(std::string_view original) const;

  std::string bytes_;
  bool swapped_ = false;
  uint32_t count_ = 0, originals_ = 0, translations_ = 0;
  std::string pluralRule_;
  unsigned long pluralForms_ = 2;
};

// The value of a Plural-Forms `plural=` expression (C's grammar over n and integers: ! * / % +
// - < > <= >= == != && || ?: and parentheses) for count n, or nullopt when it is malformed. A
// division by zero gives 0, so that a branch not taken cannot fail the whole rule.
std::optional<unsigned long> PluralIndex(std::string_view expression, unsigned long n);
