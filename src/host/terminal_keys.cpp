#include "host/terminal_keys.h"

#include "machine/cp866.h"

namespace {

Key Pc(PcKey key, int mods = 0) { return PcKeyCode(key, mods); }

// The key that types a character on the US layout (control codes as Ctrl and a key);
// characters beyond ASCII come with scan code 0.
Key CharKey(uint8_t code) { return Key{code, CharScan(code)}; }

// Keys of "Esc [ n ~" sequences.
Key TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Pc(PcKey::kHome);
    case 2: return Pc(PcKey::kInsert);
    case 3: return Pc(PcKey::kDelete);
    case 4:
    case 8: return Pc(PcKey::kEnd);
    case 5: return Pc(PcKey::kPageUp);
    case 6: return Pc(PcKey::kPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Pc(FunctionKey(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Pc(FunctionKey(n - 11));
    case 23:
    case 24: return Pc(FunctionKey(n - 12));
    default: return Key{};
  }
}

// The key named by the last byte of "Esc [ ... x" or "Esc O x".
Key FinalKey(char c) {
  switch (c) {
    case 'A': return Pc(PcKey::kUp);
    case 'B': return Pc(PcKey::kDown);
    case 'C': return Pc(PcKey::kRight);
    case 'D': return Pc(PcKey::kLeft);
    case 'H': return Pc(PcKey::kHome);
    case 'F': return Pc(PcKey::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return Pc(FunctionKey(c - 'P' + 1));
    case 'Z': return Pc(PcKey::kTab, kModShift);
    case 'M': return Pc(PcKey::kKpEnter);  // in application mode
    default: return Key{};
  }
}

// The key that Alt and the key typing c give (Alt+x: 0, then x's scan code), as the BIOS
// gives them; false for a character no Alt key sends that way (control codes, Esc itself).
bool AltKey(uint8_t c, Key& key) {
  PcKey pc = PcKey::kNone;
  if (c == '\r' || c == '\n')
    pc = PcKey::kEnter;
  else if (c == 127 || c == 8)
    pc = PcKey::kBackspace;
  else if (c == '\t')
    pc = PcKey::kTab;
  else if (c >= ' ' && c < 127)
    pc = PcKey(CharScan(c));  // a typing key is its scan code
  if (pc == PcKey::kNone) return false;
  key = Pc(pc, kModAlt);
  return true;
}

size_t DecodeEscape(std::string_view s, bool final, Key& key) {
  constexpr size_t kLongest = 16;  // longer runs are noise, not a key
  auto unfinished = [&]() -> size_t {
    if (!final) return 0;
    // "Esc O" and "Esc [" that nothing follows are Alt+O and Alt+[, as terminals send them.
    if (s.size() == 2 && AltKey(uint8_t(s[1]), key)) return 2;
    key = Pc(PcKey::kEsc);  // Esc pressed on its own, then what followed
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
    key = Pc(PcKey::kEsc);
    return 1;
  }
  if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1..F5
    if (s.size() < 4) return unfinished();
    key = s[3] >= 'A' && s[3] <= 'E' ? Pc(FunctionKey(s[3] - 'A' + 1)) : Key{};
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

PcKey FunctionKey(int n) {
  if (n == 11) return PcKey::kF11;
  if (n == 12) return PcKey::kF12;
  return PcKey(int(PcKey::kF1) + n - 1);
}

size_t DecodeTtyKey(std::string_view s, bool utf8, bool final, Key& key) {
  if (s.empty()) return 0;
  uint8_t b = uint8_t(s[0]);
  if (b == 27) return DecodeEscape(s, final, key);
  if (b == '\n' || b == '\r') {
    key = Pc(PcKey::kEnter);
    return 1;
  }
  if (b == 127 || b == 8) {
    key = Pc(PcKey::kBackspace);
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
