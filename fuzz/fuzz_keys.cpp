// The terminal's key decoder. An input is the first byte (bit 0: the terminal speaks UTF-8)
// and the bytes typed. Decoded whole, every key must be a pair the BIOS could give: a
// character with the scan code of its key on the US layout (none beyond ASCII), or no
// character and a scan code the keyboard gives with code 0 (or 0 0, a sequence for no PC
// key), each step taking at least one byte of those there are. Then the bytes arrive
// in two reads, split at every point, as a terminal may hand them over: the keys must be
// the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/terminal_keys.h"

namespace {

constexpr size_t kMaxBytes = 256;  // every split point is tried, so the work grows as the square

// Some key of the PC keyboard gives code 0 and this scan code, with the shift keys as
// they may be.
bool KeyWithoutCharacter(uint8_t scan) {
  static const std::array<bool, 256> given = [] {
    std::array<bool, 256> t{};
    for (int key = 1; key < 0x200; ++key)
      for (int mods : {0, int(kModShift), int(kModCtrl), int(kModAlt)})
        if (Key k = PcKeyCode(PcKey(key), mods); k.code == 0) t[k.scan] = true;
    return t;
  }();
  return given[scan];
}

bool ValidKey(const Key& key) {
  if (key.code == 0 && key.scan == 0) return true;  // taken, no PC key
  // A character with its key's scan code, NUL (Ctrl+2) among them.
  if (key.code != 0 || key.scan == CharScan(0)) return key.scan == CharScan(key.code);
  return KeyWithoutCharacter(key.scan);
}

std::string Describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) s += std::to_string(k.code) + "/" + std::to_string(k.scan) + " ";
  return s;
}

// Decodes what `pending` holds, as the terminal input does: keys while whole ones are there,
// and with `final` everything.
void Drain(std::string& pending, bool utf8, bool final, std::vector<Key>& keys) {
  while (!pending.empty()) {
    Key key{0xEE, 0xEE};
    size_t n = DecodeTtyKey(pending, utf8, final, key);
    if (n == 0) {
      if (final) FuzzFail("fuzz_keys", "a final decoding took no byte");
      return;
    }
    if (n > pending.size()) FuzzFail("fuzz_keys", "a key took more bytes than there were");
    if (!ValidKey(key)) FuzzFail("fuzz_keys", "not a BIOS key: " + Describe({key}));
    keys.push_back(key);
    pending.erase(0, n);
  }
}

bool SameKeys(const std::vector<Key>& a, const std::vector<Key>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].code != b[i].code || a[i].scan != b[i].scan) return false;
  return true;
}

std::vector<Key> DecodeInTwo(std::string_view bytes, size_t split, bool utf8) {
  std::vector<Key> keys;
  std::string pending(bytes.substr(0, split));
  Drain(pending, utf8, false, keys);
  pending.append(bytes.substr(split));
  Drain(pending, utf8, false, keys);
  Drain(pending, utf8, true, keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  bytes = bytes.substr(0, kMaxBytes);
  std::vector<Key> whole;
  std::string pending(bytes);
  Drain(pending, utf8, true, whole);
  for (size_t split = 0; split <= bytes.size(); ++split)
    if (!SameKeys(DecodeInTwo(bytes, split, utf8), whole))
      FuzzFail("fuzz_keys", "split after " + std::to_string(split) + " bytes: " +
                                Describe(DecodeInTwo(bytes, split, utf8)) + "instead of " + Describe(whole));
  return 0;
}
