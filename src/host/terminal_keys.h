// PC keys for what a terminal sends: scan codes, and the byte sequences of keys without a
// character (arrows, function keys) as terminals send them when nothing decodes them for us.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/console.h"

// Scan codes of the keys that give no character.
inline constexpr uint8_t kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77, kScanEnd = 79,
                         kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83, kScanF1 = 59, kScanF11 = 133,
                         kScanF12 = 134, kScanShiftTab = 15, kScanAlt1 = 0x78, kScanAltTab = 0xA5;

inline constexpr Key kKeyEnter{13, 0x1C};
inline constexpr Key kKeyBackspace{8, 0x0E};
inline constexpr Key kKeyEsc{27, 0x01};

// A key without a character.
inline constexpr Key ScanKey(uint8_t scan) { return Key{0, scan}; }
// Function key n (1..12).
Key FunctionKey(int n);

// The key that types a character on the US layout (control codes as Ctrl+letter); characters
// beyond ASCII come with scan code 0.
Key CharKey(uint8_t code);

// Ctrl+S holds the program until the next key, which is taken and goes nowhere, as DOS did:
// the hold begins when the program next looks at the keyboard. HoldsTheProgram says whether
// a key just read starts a hold (not while one lasts: a second Ctrl+S ends it);
// HoldUntilKey waits on input for that next key, looking at events (Ctrl+C) meanwhile.
bool HoldsTheProgram(const Key& key);
void HoldUntilKey(KeyInput& input);

// An Esc that another key follows within this time is Alt with that key (Alt+x as Esc x,
// as terminals send it); the bytes of one key's sequence come within it too. A lone Esc is
// the Esc key once the time has passed.
inline constexpr int kEscapeDelayMs = 25;

// Decodes the key at the start of bytes typed on a terminal. Returns how many bytes it
// takes, or 0 when the bytes stop inside a key and more may still come; with `final` (no
// more bytes are coming soon) a lone Esc is the Esc key and an unfinished UTF-8 character
// is dropped. A sequence that stands for no PC key is taken and gives Key{0, 0}. Esc and a
// key is Alt with that key; in UTF-8, a byte that begins no character is Alt with the
// key of its low seven bits (8-bit meta).
size_t DecodeTtyKey(std::string_view bytes, bool utf8, bool final, Key& key);
