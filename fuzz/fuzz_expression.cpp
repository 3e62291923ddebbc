// The number reading and the expression evaluator alone. An input is split on its first 0
// byte into a text and the keyboard input. The text is converted as a number token (and
// checked against strtoll), then evaluated as an expression at the start of a code image of
// its own; the keyboard input feeds the number port, read until it ends, and the key and
// number reads of the expression.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "interp/data_cells.h"
#include "interp/evaluator.h"
#include "interp/stacks.h"
#include "machine/console.h"
#include "machine/limits.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& token) {
  std::fprintf(stderr, "fuzz_expression: %s (token \"%s\")\n", what, token.c_str());
  std::abort();
}

// The number port's tokens: an optional sign, then decimal digits or '$' and hex digits.
// For tokens of that form that strtoll can take whole, its value decides; any other
// non-empty token cannot be converted.
void CheckConversion(const std::string& token) {
  int32_t got = 0;
  bool ok = ConvertNumber(token, got);
  if (token.empty()) {
    if (!ok || got != 0) Fail("the empty token is not 0", token);
    return;
  }
  size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  size_t digits = token.size() - i;
  bool wellFormed = digits > 0;
  for (size_t k = i; k < token.size() && wellFormed; ++k)
    wellFormed = base == 16 ? std::isxdigit((unsigned char)token[k]) : std::isdigit((unsigned char)token[k]);
  if (!wellFormed) {
    if (ok) Fail("a malformed token converts", token);
    return;
  }
  if (digits > 15) return;  // beyond what strtoll is asked to check
  long long expect = std::strtoll(token.substr(i).c_str(), nullptr, base);
  if (token[0] == '-') expect = -expect;
  bool fits = expect >= INT32_MIN && expect <= INT32_MAX;
  if (ok != fits) Fail(fits ? "a number in range is refused" : "a number out of range converts", token);
  if (ok && got != expect) Fail("the wrong value", token);
}

// Reads the number port until the keyboard input has ended; a token that cannot be
// converted is a run-time error, after which reading goes on.
void ReadNumbers(std::string_view keys) {
  FuzzResetState(keys);
  for (int reads = 0; reads < 16 && !ConsoleInputEnded(); ++reads) {
    try {
      ReadCell(2);
    } catch (const ExitCalled& e) {
      if (e.code != 106) Fail("the number port ended with an unexpected code", std::to_string(e.code));
    }
  }
}

void Evaluate(std::string_view text, std::string_view keys) {
  FuzzResetState(keys);
  CodePos n = CodePos(text.size() < size_t(kCodeSize - 3) ? text.size() : size_t(kCodeSize - 3));
  for (CodePos p = 1; p <= n; ++p) SetCodeByte(p, uint8_t(text[size_t(p - 1)]));
  SetCodeByte(n + 1, kLineFeed);
  SetCodeByte(n + 2, kEndMark);
  SetCodeByte(n + 3, kEndMark);
  CodeLen = n + 3;
  Sp = 1;
  Pp = 1;
  try {
    CodePos end = EvalExpression(1);
    if (end < 1 || end > CodeLen) Fail("the expression ended outside the image", std::to_string(end));
    if (Sp < 0 || Sp > kStackSize) Fail("the evaluation stack pointer left its table", std::to_string(Sp));
    if (Pp < 0 || Pp > kPStackSize) Fail("the parameter stack pointer left its table", std::to_string(Pp));
  } catch (const ExitCalled&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view keys(reinterpret_cast<const char*>(data), size);
  std::string_view text = FuzzTakePart(keys);
  // A few lines show every way of reading; more would mostly scroll the echo up the
  // screen (line feeds are echoed too), which would take most of the time.
  keys = keys.substr(0, 256);
  CheckConversion(std::string(text));
  ReadNumbers(keys);
  Evaluate(text, keys);
  return 0;
}
