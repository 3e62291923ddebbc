// Code page 866, the system's own character set, and its Unicode glyphs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The glyph a byte shows on the PC screen (bytes 0-31 and 127 included).
char32_t Cp866Glyph(uint8_t byte);
// The byte for a character, or -1 when code page 866 has none. Below 128 the
// character is its own byte.
int UnicodeToCp866(char32_t c);
void AppendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 character at s[i], advancing i. Returns its length, 0 at the end,
// -1 for a malformed sequence (i unchanged).
int DecodeUtf8(std::string_view s, size_t& i, char32_t& c);

// Code page 866 bytes of a UTF-8 text; characters it has no byte for become '?'.
std::string Utf8ToCp866(std::string_view utf8);
// UTF-8 text of code page 866 bytes, each byte as its glyph.
std::string Cp866ToUtf8(std::string_view bytes);

// Upper case of Latin and Cyrillic letters of code page 866; every other byte unchanged.
uint8_t FoldByte(uint8_t byte);
std::string FoldCase(std::string text);
