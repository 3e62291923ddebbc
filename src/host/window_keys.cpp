// The window's keys, text and mouse as the PC's: SDL's scancodes as PC keys for the machine's
// keyboard, typed text in code page 866, and the mouse as a pixel of the screen shown.
#include <string_view>

#include "host/window_sdl.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/input.h"
#include "machine/keyboard.h"
#include "machine/vga_text.h"

namespace sdl_window {

namespace {

uint8_t textScan = 0;      // the scan code of the key whose text is on its way
bool swallowText = false;  // the key that ended a hold types nothing either
int mouseX = 0, mouseY = 0, mouseButtons = 0;

// The PC key at an SDL scancode (a place on the keyboard, whatever its layout).
PcKey PcKeyAt(SDL_Scancode sc) {
  // A letter's key is where the US layout has it, as SDL's scancodes name them.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return PcKey(CharScan(uint8_t('a' + (sc - SDL_SCANCODE_A))));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return PcKey(int(PcKey::k1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return PcKey(int(PcKey::kF1) + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return PcKey::kEsc;
    case SDL_SCANCODE_MINUS: return PcKey::kMinus;
    case SDL_SCANCODE_EQUALS: return PcKey::kEquals;
    case SDL_SCANCODE_BACKSPACE: return PcKey::kBackspace;
    case SDL_SCANCODE_TAB: return PcKey::kTab;
    case SDL_SCANCODE_LEFTBRACKET: return PcKey::kBracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET: return PcKey::kBracketRight;
    case SDL_SCANCODE_RETURN: return PcKey::kEnter;
    case SDL_SCANCODE_SEMICOLON: return PcKey::kSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return PcKey::kQuote;
    case SDL_SCANCODE_GRAVE: return PcKey::kGrave;
    case SDL_SCANCODE_BACKSLASH: return PcKey::kBackslash;
    case SDL_SCANCODE_COMMA: return PcKey::kComma;
    case SDL_SCANCODE_PERIOD: return PcKey::kPeriod;
    case SDL_SCANCODE_SLASH: return PcKey::kSlash;
    case SDL_SCANCODE_SPACE: return PcKey::kSpace;
    case SDL_SCANCODE_NONUSBACKSLASH: return PcKey::kIntlBackslash;
    case SDL_SCANCODE_F11: return PcKey::kF11;
    case SDL_SCANCODE_F12: return PcKey::kF12;
    case SDL_SCANCODE_KP_MULTIPLY: return PcKey::kKpMultiply;
    case SDL_SCANCODE_KP_MINUS: return PcKey::kKpMinus;
    case SDL_SCANCODE_KP_PLUS: return PcKey::kKpPlus;
    case SDL_SCANCODE_KP_DIVIDE: return PcKey::kKpDivide;
    case SDL_SCANCODE_KP_ENTER: return PcKey::kKpEnter;
    case SDL_SCANCODE_KP_PERIOD: return PcKey::kKpDecimal;
    case SDL_SCANCODE_KP_7: return PcKey::kKp7;
    case SDL_SCANCODE_KP_8: return PcKey::kKp8;
    case SDL_SCANCODE_KP_9: return PcKey::kKp9;
    case SDL_SCANCODE_KP_4: return PcKey::kKp4;
    case SDL_SCANCODE_KP_5: return PcKey::kKp5;
    case SDL_SCANCODE_KP_6: return PcKey::kKp6;
    case SDL_SCANCODE_KP_1: return PcKey::kKp1;
    case SDL_SCANCODE_KP_2: return PcKey::kKp2;
    case SDL_SCANCODE_KP_3: return PcKey::kKp3;
    case SDL_SCANCODE_KP_0: return PcKey::kKp0;
    case SDL_SCANCODE_UP: return PcKey::kUp;
    case SDL_SCANCODE_DOWN: return PcKey::kDown;
    case SDL_SCANCODE_LEFT: return PcKey::kLeft;
    case SDL_SCANCODE_RIGHT: return PcKey::kRight;
    case SDL_SCANCODE_HOME: return PcKey::kHome;
    case SDL_SCANCODE_END: return PcKey::kEnd;
    case SDL_SCANCODE_PAGEUP: return PcKey::kPageUp;
    case SDL_SCANCODE_PAGEDOWN: return PcKey::kPageDown;
    case SDL_SCANCODE_INSERT: return PcKey::kInsert;
    case SDL_SCANCODE_DELETE: return PcKey::kDelete;
    case SDL_SCANCODE_PAUSE: return PcKey::kPause;
    case SDL_SCANCODE_LCTRL: return PcKey::kLCtrl;
    case SDL_SCANCODE_RCTRL: return PcKey::kRCtrl;
    case SDL_SCANCODE_LSHIFT: return PcKey::kLShift;
    case SDL_SCANCODE_RSHIFT: return PcKey::kRShift;
    case SDL_SCANCODE_LALT: return PcKey::kLAlt;
    case SDL_SCANCODE_RALT: return PcKey::kRAlt;
    case SDL_SCANCODE_LGUI: return PcKey::kLWin;
    case SDL_SCANCODE_RGUI: return PcKey::kRWin;
    default: return PcKey::kNone;
  }
}

// A point of the window as a pixel of the image; outside the image, at its edge.
void NoteMouse(int x, int y) {
  SDL_Rect place = ImagePlace();
  x = place.w > 0 ? (x - place.x) * imageW / place.w : 0;
  y = place.h > 0 ? (y - place.y) * imageH / place.h : 0;
  mouseX = x < 0 ? 0 : x >= imageW ? imageW - 1 : x;
  mouseY = y < 0 ? 0 : y >= imageH ? imageH - 1 : y;
}

int ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

}  // namespace

void ResetWindowInput() {
  mouseX = mouseY = mouseButtons = 0;
  textScan = 0;
  swallowText = false;
  KeyboardHold(false);
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
  SDL_Scancode sc = e.keysym.scancode;
  SDL_Keymod mod = SDL_Keymod(e.keysym.mod);
  if ((mod & KMOD_ALT) && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
    bool full = sdl->GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl->SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // The right Alt is AltGr, which types the characters of the layout's third level.
  int mods = (mod & KMOD_SHIFT ? kModShift : 0) | (mod & KMOD_CTRL ? kModCtrl : 0) | (mod & KMOD_LALT ? kModAlt : 0);
  PcKey key = PcKeyAt(sc);
  KeyPress press = KeyboardPress(key, mods);
  swallowText = press == KeyPress::kDropText;
  if (press == KeyPress::kText) textScan = PcKeyScan(key);  // the character follows as text input
}

void OnText(const char* utf8) {
  if (sdl->GetModState() & (KMOD_CTRL | KMOD_LALT)) return;  // handled as a key
  if (swallowText) {
    swallowText = false;
    return;
  }
  std::string_view s(utf8);
  size_t i = 0;
  char32_t c;
  int n;
  while ((n = DecodeUtf8(s, i, c)) != 0) {
    if (n < 0) {
      ++i;
      continue;
    }
    int byte = UnicodeToCp866(c);
    if (byte < 0) continue;
    ConsolePushKey(Key{uint8_t(byte), textScan});
    textScan = 0;
  }
}

// On the text screen a mouse driver counts in a virtual 640x200 screen, 8 to a character
// cell either way, so that a program divides by 8 for the column and the row.
void PushMouseState() {
  if (imageW == kVgaTextWidth && imageH == kVgaTextHeight)
    PushMouse(mouseX / kVgaCellWidth * 8, mouseY / kVgaCellHeight * 8, mouseButtons);
  else
    PushMouse(mouseX, mouseY, mouseButtons);
}

void OnMouse(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      NoteMouse(e.motion.x, e.motion.y);
      PushMouseState();
      break;
    case SDL_MOUSEBUTTONDOWN:
      NoteMouse(e.button.x, e.button.y);
      mouseButtons |= ButtonBit(e.button.button);
      PushMouseState();
      break;
    case SDL_MOUSEBUTTONUP:
      NoteMouse(e.button.x, e.button.y);
      mouseButtons &= ~ButtonBit(e.button.button);
      PushMouseState();
      break;
    default: break;
  }
}

}  // namespace sdl_window
