// The screen model as lines of text, and the escape codes of its colours: for the copy of the
// last screen the terminal leaves in its scrollback, for --dump-screen, and for the stream.
#pragma once
#include <cstdint>
#include <string>

// PC colour order (blue, green, cyan, red ...) to the order of the escape codes (red, green,
// yellow, blue ...), which curses numbers its colours by too.
inline constexpr short kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An SGR escape that selects a text attribute: foreground (bits 0-3), background (bits 4-6)
// and blinking (bit 7). A black background is selected only when blackBackground is set;
// otherwise the terminal's own background stays under it.
void AppendColourEscape(std::string& out, uint8_t attr, bool blackBackground);

// The screen's rows as lines, each cut to `width` columns: UTF-8 glyphs, or code page 866
// bytes with the control bytes as blanks. Blanks at the end of a row and
// blank rows at the end are left out; with colours, a blank on a background other than black
// is not blank, and each line ends with the colours reset.
std::string ScreenText(bool utf8, int width, bool colour);
