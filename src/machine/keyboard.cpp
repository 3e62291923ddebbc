#include "machine/keyboard.h"

#include <csignal>

#include "machine/process.h"

namespace {

// A key's row of the BIOS's table, each cell as the BIOS word (scan code in the high byte,
// character code in the low; 0: the key gives nothing), columns plain, Shift, Ctrl, Alt. The
// keys without a character give code 0 (the enhanced BIOS's E0 for the grey keys is left
// out, as the older function reads them). The rows of the typing keys come first, in scan
// code order, so that CharScan finds a character at its main key.
struct Row {
  PcKey key;
  uint16_t cell[4];
};

constexpr uint16_t Letter(uint8_t scan, char c, int column) {
  switch (column) {
    case 0: return uint16_t(scan << 8 | uint8_t(c));
    case 1: return uint16_t(scan << 8 | uint8_t(c - 'a' + 'A'));
    case 2: return uint16_t(scan << 8 | uint8_t(c - 'a' + 1));
    default: return uint16_t(scan << 8);
  }
}
#define LETTER(scan, c)                                                                             \
  {                                                                                                 \
    PcKey(scan), { Letter(scan, c, 0), Letter(scan, c, 1), Letter(scan, c, 2), Letter(scan, c, 3) } \
  }
#define FKEY(key, plain, shift, ctrl, alt)               \
  {                                                      \
    key, { plain << 8, shift << 8, ctrl << 8, alt << 8 } \
  }

constexpr Row kRows[] = {
    {PcKey::kEsc, {0x011B, 0x011B, 0x011B, 0x0100}},
    {PcKey(0x02), {0x0231, 0x0221, 0, 0x7800}},
    {PcKey(0x03), {0x0332, 0x0340, 0x0300, 0x7900}},  // Ctrl+2 is NUL
    {PcKey(0x04), {0x0433, 0x0423, 0, 0x7A00}},
    {PcKey(0x05), {0x0534, 0x0524, 0, 0x7B00}},
    {PcKey(0x06), {0x0635, 0x0625, 0, 0x7C00}},
    {PcKey(0x07), {0x0736, 0x075E, 0x071E, 0x7D00}},
    {PcKey(0x08), {0x0837, 0x0826, 0, 0x7E00}},
    {PcKey(0x09), {0x0938, 0x092A, 0, 0x7F00}},
    {PcKey(0x0A), {0x0A39, 0x0A28, 0, 0x8000}},
    {PcKey(0x0B), {0x0B30, 0x0B29, 0, 0x8100}},
    {PcKey::kMinus, {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},
    {PcKey::kEquals, {0x0D3D, 0x0D2B, 0, 0x8300}},
    {PcKey::kBackspace, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
    {PcKey::kTab, {0x0F09, 0x0F00, 0x9400, 0xA500}},
    LETTER(0x10, 'q'),
    LETTER(0x11, 'w'),
    LETTER(0x12, 'e'),
    LETTER(0x13, 'r'),
    LETTER(0x14, 't'),
    LETTER(0x15, 'y'),
    LETTER(0x16, 'u'),
    LETTER(0x17, 'i'),
    LETTER(0x18, 'o'),
    LETTER(0x19, 'p'),
    {PcKey::kBracketLeft, {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}},
    {PcKey::kBracketRight, {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}},
    {PcKey::kEnter, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
    LETTER(0x1E, 'a'),
    LETTER(0x1F, 's'),
    LETTER(0x20, 'd'),
    LETTER(0x21, 'f'),
    LETTER(0x22, 'g'),
    LETTER(0x23, 'h'),
    LETTER(0x24, 'j'),
    LETTER(0x25, 'k'),
    LETTER(0x26, 'l'),
    {PcKey::kSemicolon, {0x273B, 0x273A, 0, 0x2700}},
    {PcKey::kQuote, {0x2827, 0x2822, 0, 0x2800}},
    {PcKey::kGrave, {0x2960, 0x297E, 0, 0x2900}},
    {PcKey::kBackslash, {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}},
    LETTER(0x2C, 'z'),
    LETTER(0x2D, 'x'),
    LETTER(0x2E, 'c'),
    LETTER(0x2F, 'v'),
    LETTER(0x30, 'b'),
    LETTER(0x31, 'n'),
    LETTER(0x32, 'm'),
    {PcKey::kComma, {0x332C, 0x333C, 0, 0x3300}},
    {PcKey::kPeriod, {0x342E, 0x343E, 0, 0x3400}},
    {PcKey::kSlash, {0x352F, 0x353F, 0, 0x3500}},
    {PcKey::kKpMultiply, {0x372A, 0x372A, 0x9600, 0x3700}},
    {PcKey::kSpace, {0x3920, 0x3920, 0x3920, 0x3920}},
    FKEY(PcKey(0x3B), 0x3B, 0x54, 0x5E, 0x68),
    FKEY(PcKey(0x3C), 0x3C, 0x55, 0x5F, 0x69),
    FKEY(PcKey(0x3D), 0x3D, 0x56, 0x60, 0x6A),
    FKEY(PcKey(0x3E), 0x3E, 0x57, 0x61, 0x6B),
    FKEY(PcKey(0x3F), 0x3F, 0x58, 0x62, 0x6C),
    FKEY(PcKey(0x40), 0x40, 0x59, 0x63, 0x6D),
    FKEY(PcKey(0x41), 0x41, 0x5A, 0x64, 0x6E),
    FKEY(PcKey(0x42), 0x42, 0x5B, 0x65, 0x6F),
    FKEY(PcKey(0x43), 0x43, 0x5C, 0x66, 0x70),
    FKEY(PcKey(0x44), 0x44, 0x5D, 0x67, 0x71),
    // The keypad with Num Lock on, as the host's text gives its digits. Alt with a digit
    // composed a character's number on the PC; here it gives the key as Alt gives others.
    {PcKey::kKp7, {0x4737, 0x4737, 0x7700, 0x4700}},
    {PcKey::kKp8, {0x4838, 0x4838, 0x8D00, 0x4800}},
    {PcKey::kKp9, {0x4939, 0x4939, 0x8400, 0x4900}},
    {PcKey::kKpMinus, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
    {PcKey::kKp4, {0x4B34, 0x4B34, 0x7300, 0x4B00}},
    {PcKey::kKp5, {0x4C35, 0x4C35, 0x8F00, 0x4C00}},
    {PcKey::kKp6, {0x4D36, 0x4D36, 0x7400, 0x4D00}},
    {PcKey::kKpPlus, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
    {PcKey::kKp1, {0x4F31, 0x4F31, 0x7500, 0x4F00}},
    {PcKey::kKp2, {0x5032, 0x5032, 0x9100, 0x5000}},
    {PcKey::kKp3, {0x5133, 0x5133, 0x7600, 0x5100}},
    {PcKey::kKp0, {0x5230, 0x5230, 0x9200, 0x5200}},
    {PcKey::kKpDecimal, {0x532E, 0x532E, 0x9300, 0x5300}},
    {PcKey::kIntlBackslash, {0x565C, 0x567C, 0, 0x5600}},
    FKEY(PcKey::kF11, 0x85, 0x87, 0x89, 0x8B),
    FKEY(PcKey::kF12, 0x86, 0x88, 0x8A, 0x8C),
    {PcKey::kKpEnter, {0x1C0D, 0x1C0D, 0x1C0A, 0xA600}},
    {PcKey::kKpDivide, {0x352F, 0x352F, 0x9500, 0xA400}},
    FKEY(PcKey::kHome, 0x47, 0x47, 0x77, 0x97),
    FKEY(PcKey::kUp, 0x48, 0x48, 0x8D, 0x98),
    FKEY(PcKey::kPageUp, 0x49, 0x49, 0x84, 0x99),
    FKEY(PcKey::kLeft, 0x4B, 0x4B, 0x73, 0x9B),
    FKEY(PcKey::kRight, 0x4D, 0x4D, 0x74, 0x9D),
    FKEY(PcKey::kEnd, 0x4F, 0x4F, 0x75, 0x9F),
    FKEY(PcKey::kDown, 0x50, 0x50, 0x91, 0xA0),
    FKEY(PcKey::kPageDown, 0x51, 0x51, 0x76, 0xA1),
    FKEY(PcKey::kInsert, 0x52, 0x52, 0x92, 0xA2),
    FKEY(PcKey::kDelete, 0x53, 0x53, 0x93, 0xA3),
};
#undef LETTER
#undef FKEY

const Row* RowOf(PcKey key) {
  for (const Row& r : kRows)
    if (r.key == key) return &r;
  return nullptr;
}

int Column(int mods) { return mods & kModAlt ? 3 : mods & kModCtrl ? 2 : mods & kModShift ? 1 : 0; }

Key Cell(uint16_t word) { return Key{uint8_t(word), uint8_t(word >> 8)}; }

// Without Ctrl and Alt a key whose character is printable types it in the user's layout.
bool TypesText(PcKey key, int mods) {
  if (mods & (kModCtrl | kModAlt)) return false;
  uint8_t code = PcKeyCode(key, mods).code;
  return code >= 0x20 && code < 0x7F;
}

bool IsShiftKey(PcKey key) {
  switch (key) {
    case PcKey::kLCtrl:
    case PcKey::kRCtrl:
    case PcKey::kLShift:
    case PcKey::kRShift:
    case PcKey::kLAlt:
    case PcKey::kRAlt:
    case PcKey::kLWin:
    case PcKey::kRWin: return true;
    default: return false;
  }
}

bool pauseHold = false;  // Pause holds the program until the next key
bool readHold = false;   // Ctrl+S, read from a terminal, does

}  // namespace

Key PcKeyCode(PcKey key, int mods) {
  const Row* r = RowOf(key);
  return r ? Cell(r->cell[Column(mods)]) : Key{};
}

uint8_t PcKeyScan(PcKey key) { return PcKeyCode(key, 0).scan; }

KeyPress KeyboardPress(PcKey key, int mods) {
  if ((mods & kModCtrl) && (key == PcKey::kC || key == PcKey::kPause)) {
    BreakPending = SIGINT;  // as Ctrl+C in the terminal
    return KeyPress::kDone;
  }
  if (pauseHold) {
    if (IsShiftKey(key)) return KeyPress::kDone;
    pauseHold = false;  // a second Pause ends the hold too
    return TypesText(key, mods) ? KeyPress::kDropText : KeyPress::kDone;
  }
  if (key == PcKey::kPause) {
    pauseHold = true;  // from this key on: the keys typed before it stay the program's
    return KeyPress::kDone;
  }
  if (TypesText(key, mods)) return KeyPress::kText;
  Key k = PcKeyCode(key, mods);
  if (k.code != 0 || k.scan != 0) ConsolePushKey(k);
  return KeyPress::kDone;
}

bool KeyboardHolding() { return pauseHold; }

void KeyboardHold(bool on) { pauseHold = on; }

void ResetKeyboard() { pauseHold = readHold = false; }

uint8_t CharScan(uint8_t c) {
  if (c >= 0x80) return 0;
  for (const Row& r : kRows)
    for (int column = 0; column < 3; ++column) {  // Alt types no character
      Key k = Cell(r.cell[column]);
      if (k.code == c && k.scan != 0 && (c != 0 || column == 2)) return k.scan;
    }
  return 0;
}

bool HoldsTheProgram(const Key& key) { return !readHold && key.code == 0x13 && key.scan == PcKeyScan(PcKey::kS); }

void HoldUntilNextKey(KeyInput& input) {
  readHold = true;
  Key next;
  while (!input.Poll(next, 10) && !input.Ended()) ServiceEvents();
  readHold = false;
}
