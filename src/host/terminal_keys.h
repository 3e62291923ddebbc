// PC keys for what a terminal sends: characters with the scan codes of their keys, and the
// byte sequences of keys without a character (arrows, function keys) as terminals send them
// when nothing decodes them for us. The machine's keyboard gives the codes of the keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/console.h"
#include "machine/keyboard.h"

// Function key n (1..12).
PcKey FunctionKey(int n);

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
