// The PC keyboard as the BIOS reads it: a key and the shift keys held give the character
// code and scan code a program reads (the BIOS's table: plain, Shift, Ctrl and Alt columns),
// Ctrl+Break, and the holds of Pause and Ctrl+S. Each host names its keys as PC keys; the
// characters a key types in the user's layout come by the host's text, as typed text does.
#pragma once
#include <cstdint>

#include "machine/console.h"

// PC keys by their scan code (set 1); the keys that send E0 first have 0x100 added. Pause,
// which sends a sequence of its own, is 0x145 here. A key of the typing area is also the scan
// code the BIOS gives with its character, so PcKey(CharScan(c)) is the key that types c.
enum class PcKey : uint16_t {
  kNone = 0,
  kEsc = 0x01,
  k1 = 0x02,  // k1..k9, k0 follow in order
  k0 = 0x0B,
  kMinus = 0x0C,
  kEquals = 0x0D,
  kBackspace = 0x0E,
  kTab = 0x0F,
  kQ = 0x10,
  kBracketLeft = 0x1A,
  kBracketRight = 0x1B,
  kEnter = 0x1C,
  kLCtrl = 0x1D,
  kA = 0x1E,
  kC = 0x2E,
  kS = 0x1F,
  kSemicolon = 0x27,
  kQuote = 0x28,
  kGrave = 0x29,
  kLShift = 0x2A,
  kBackslash = 0x2B,
  kZ = 0x2C,
  kComma = 0x33,
  kPeriod = 0x34,
  kSlash = 0x35,
  kRShift = 0x36,
  kKpMultiply = 0x37,
  kLAlt = 0x38,
  kSpace = 0x39,
  kF1 = 0x3B,  // kF1..kF10 follow in order
  kF10 = 0x44,
  kKp7 = 0x47,
  kKp8 = 0x48,
  kKp9 = 0x49,
  kKpMinus = 0x4A,
  kKp4 = 0x4B,
  kKp5 = 0x4C,
  kKp6 = 0x4D,
  kKpPlus = 0x4E,
  kKp1 = 0x4F,
  kKp2 = 0x50,
  kKp3 = 0x51,
  kKp0 = 0x52,
  kKpDecimal = 0x53,
  kIntlBackslash = 0x56,  // the key beside the left Shift of the 102-key keyboard
  kF11 = 0x57,
  kF12 = 0x58,
  kKpEnter = 0x11C,
  kRCtrl = 0x11D,
  kKpDivide = 0x135,
  kRAlt = 0x138,
  kPause = 0x145,
  kHome = 0x147,
  kUp = 0x148,
  kPageUp = 0x149,
  kLeft = 0x14B,
  kRight = 0x14D,
  kEnd = 0x14F,
  kDown = 0x150,
  kPageDown = 0x151,
  kInsert = 0x152,
  kDelete = 0x153,
  kLWin = 0x15B,
  kRWin = 0x15C,
};

// The shift keys held, as a set of bits.
enum KeyMods : int { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// The code and scan code the key gives with those shift keys held (Alt first, then Ctrl, then
// Shift); Key{0, 0} when it gives none. Keys that type a character give the US layout's.
Key PcKeyCode(PcKey key, int mods);

// What a host does after KeyboardPress.
enum class KeyPress {
  kDone,      // taken: its code joined the console's queue, or it was Ctrl+Break or a hold's
  kText,      // it types a character: the host's text brings it, with the key's scan code
  kDropText,  // it ended a hold and goes nowhere: nor does the character it types
};

// A key pressed on a host with the shift keys held: Ctrl+C and Ctrl+Pause are Ctrl+Break;
// Pause holds the program until the next key (a shift key alone is none), which goes nowhere;
// anything else joins the console's queue as PcKeyCode gives it, unless it types a character.
KeyPress KeyboardPress(PcKey key, int mods);
// The scan code of a key as the BIOS gives it with its character.
uint8_t PcKeyScan(PcKey key);

// A hold that Pause began: as the BIOS did, the program stops where it is, whether it looks
// at the keyboard or not, until the host's next key; the host waits while KeyboardHolding.
// KeyboardHold(true) begins one without Pause (the window's wait for a key after an error).
bool KeyboardHolding();
void KeyboardHold(bool on);

// No hold.
void ResetKeyboard();

// The scan code of the key that types ASCII code c on the US layout (control codes as Ctrl
// and a key), for text that comes without its keys; 0 for none.
uint8_t CharScan(uint8_t c);

// Ctrl+S read from a terminal holds the program until the next key, which is taken and goes
// nowhere, as DOS did: the hold begins when the program next looks at the keyboard.
// HoldsTheProgram says whether a key just read starts one (not while one lasts: a second
// Ctrl+S ends it); HoldUntilNextKey waits on input for that next key, serving events meanwhile.
bool HoldsTheProgram(const Key& key);
void HoldUntilNextKey(KeyInput& input);
