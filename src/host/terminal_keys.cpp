#include "host/terminal_keys.h"

#include <array>

#include "machine/cp866.h"
#include "machine/process.h"

namespace {

// Scan codes of the US layout for the ASCII characters.
constexpr std::array<uint8_t, 128> kAsciiScan = [] {
  std::array<uint8_t, 128> t{};
  constexpr std::string_view kLetters =
      "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32"
      "\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";
  // ' ' to '@', then '[' to '`', then '{' to '~'.
  constexpr std::string_view kPunct1 =
      "\x39\x02\x28\x04\x05\x06\x08\x28\x0A\x0B\x09\x0D\x33\x0C\x34\x35"
      "\x0B\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x27\x27\x33\x0D\x34\x35\x03";
  constexpr std::string_view kPunct2 = "\x1A\x2B\x1B\x07\x0C\x29";
  constexpr std::string_view kPunct3 = "\x1A\x2B\x1B\x29";
  for (size_t i = 0; i < 26; ++i) {
    t['a' + i] = t['A' + i] = uint8_t(kLetters[i]);
    t[1 + i] = uint8_t(kLetters[i]);  // Ctrl+letter
  }
  for (size_t i = 0; i < kPunct1.size(); ++i) t[' ' + i] = uint8_t(kPunct1[i]);
  for (size_t i = 0; i < kPunct2.size(); ++i) t['[' + i] = uint8_t(kPunct2[i]);
  for (size_t i = 0; i < kPunct3.size(); ++i) t['{' + i] = uint8_t(kPunct3[i]);
  t[0] = 0x03;  // Ctrl+2
  t[8] = 0x0E;
  t[9] = 0x0F;
  t[10] = t[13] = 0x1C;
  t[27] = 0x01;
  t[28] = 0x2B;
  t[29] = 0x1B;
  t[30] = 0x07;
  t[31] = 0x0C;
  t[127] = 0x0E;
  return t;
}();

// Keys of "Esc [ n ~" sequences.
Key TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return ScanKey(kScanHome);
    case 2: return ScanKey(kScanIns);
    case 3: return ScanKey(kScanDel);
    case 4:
    case 8: return ScanKey(kScanEnd);
    case 5: return ScanKey(kScanPgUp);
    case 6: return ScanKey(kScanPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FunctionKey(n - 11);
    case 23:
    case 24: return FunctionKey(n - 12);
    default: return Key{};
  }
}

// The key named by the last byte of "Esc [ ... x" or "Esc O x".
Key FinalKey(char c) {
  switch (c) {
    case 'A': return ScanKey(kScanUp);
    case 'B': return ScanKey(kScanDown);
    case 'C': return ScanKey(kScanRight);
    case 'D': return ScanKey(kScanLeft);
    case 'H': return ScanKey(kScanHome);
    case 'F': return ScanKey(kScanEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return FunctionKey(c - 'P' + 1);
    case 'Z': return ScanKey(kScanShiftTab);
    case 'M': return kKeyEnter;  // keypad Enter in application mode
    default: return Key{};
  }
}

// The key that Alt and the key typing c give (Alt+x: 0, then x's scan code), as the BIOS
// gives them; false for a character no Alt key sends that way (control codes, Esc itself).
bool AltKey(uint8_t c, Key& key) {
  if (c == ' ') {
    key = CharKey(c);  // Alt+Space types a blank
    return true;
  }
  uint8_t scan = 0;
  if (c == '\r' || c == '\n')
    scan = kKeyEnter.scan;
  else if (c == 127 || c == 8)
    scan = kKeyBackspace.scan;
  else if (c == '\t')
    scan = kScanAltTab;
  else if (c > ' ' && c < 127)
    scan = kAsciiScan[c];
  if (scan == 0) return false;
  // The row of digits, with - and =, has scan codes of its own under Alt.
  if (scan >= 0x02 && scan <= 0x0D) scan = uint8_t(scan - 0x02 + kScanAlt1);
  key = ScanKey(scan);
  return true;
}

size_t DecodeEscape(std::string_view s, bool final, Key& key) {
  constexpr size_t kLongest = 16;  // longer runs are noise, not a key
  auto unfinished = [&]() -> size_t {
    if (!final) return 0;
    // "Esc O" and "Esc [" that nothing follows are Alt+O and Alt+[, as terminals send them.
    if (s.size() == 2 && AltKey(uint8_t(s[1]), key)) return 2;
    key = kKeyEsc;  // Esc pressed on its own, then what followed
    return 1;
  };
  if (s.size() < 2) return unfinished();
  if (s[1] == 'O') {
    if (s.size() < 3) return unfinished();
    key = FinalKey(s[2]);
    return 3;
  }
  if (s[1] != '[') {
    if (AltKey(uint8_t(s[1]), key)) return 2;
    key = kKeyEsc;
    return 1;
  }
  if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1..F5
    if (s.size() < 4) return unfinished();
    key = s[3] >= 'A' && s[3] <= 'E' ? FunctionKey(s[3] - 'A' + 1) : Key{};
    return 4;
  }
  size_t i = 2;
  int first = 0;
  bool inFirst = true;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) {
    if (s[i] >= '0' && s[i] <= '9' && inFirst) {
      if (first < 1000) first = first * 10 + (s[i] - '0');  // larger numbers name no key either
    } else {
      inFirst = false;  // modifiers after ';' do not change the key
    }
    if (++i > kLongest) {
      key = Key{};
      return i;
    }
  }
  if (i == s.size()) return unfinished();
  key = s[i] == '~' ? TildeKey(first) : FinalKey(s[i]);
  if (s[i] == 'M') key = Key{};  // only the keypad's "Esc O M" is Enter
  return i + 1;
}

}  // namespace

Key FunctionKey(int n) {
  if (n == 11) return ScanKey(kScanF11);
  if (n == 12) return ScanKey(kScanF12);
  return ScanKey(uint8_t(kScanF1 + n - 1));
}

namespace {
bool holding = false;
}  // namespace

bool HoldsTheProgram(const Key& key) { return !holding && key.code == 0x13 && key.scan == kAsciiScan['S']; }

void HoldUntilKey(KeyInput& input) {
  holding = true;
  Key next;
  while (!input.Poll(next, 10) && !input.Ended()) ServiceEvents();
  holding = false;
}

Key CharKey(uint8_t code) { return Key{code, code < 128 ? kAsciiScan[code] : uint8_t(0)}; }

size_t DecodeTtyKey(std::string_view s, bool utf8, bool final, Key& key) {
  if (s.empty()) return 0;
  uint8_t b = uint8_t(s[0]);
  if (b == 27) return DecodeEscape(s, final, key);
  if (b == '\n' || b == '\r') {
    key = kKeyEnter;
    return 1;
  }
  if (b == 127 || b == 8) {
    key = kKeyBackspace;
    return 1;
  }
  if (b < 0x80 || !utf8) {
    key = CharKey(b);
    return 1;
  }
  size_t need = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;  // bytes one may wait for
  size_t i = 0;
  char32_t c;
  int n = DecodeUtf8(s, i, c);
  if (n <= 0) {
    if (s.size() < need && !final) return 0;
    // Not UTF-8: a terminal that sends Alt as the eighth bit (8-bit meta) sent Alt with
    // the key of the other seven; anything else is dropped.
    if (!AltKey(b & 0x7F, key)) key = Key{};
    return 1;
  }
  int cp = UnicodeToCp866(c);
  key = cp < 0 ? Key{} : CharKey(uint8_t(cp));
  return size_t(n);
}
