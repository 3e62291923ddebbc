// The window's keys, text and mouse as the PC's: SDL's scancodes as BIOS key codes and scan
// codes, the Pause hold and Ctrl+Break, and the mouse as a pixel of the screen shown.
#include <csignal>
#include <string_view>

#include "host/window_sdl.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/input.h"
#include "machine/process.h"
#include "machine/vga_text.h"

namespace sdl_window {

bool holding = false;  // Pause holds the program until the next key

namespace {

uint8_t textScan = 0;      // the scan code of the key whose text is on its way
bool swallowText = false;  // the key that ended a hold types nothing either
int mouseX = 0, mouseY = 0, mouseButtons = 0;

// PC keyboard scan codes (set 1) of the keys that type characters, by SDL scancode.
uint8_t TextKeyScan(SDL_Scancode sc) {
  static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                       0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetters[sc - SDL_SCANCODE_A];
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + (sc - SDL_SCANCODE_1));
  switch (sc) {
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    default: return 0;
  }
}

// Keys without a character: the BIOS gives code 0 and a scan code that depends on the
// shift keys. Columns: plain, Shift, Ctrl, Alt.
struct SpecialKey {
  SDL_Scancode sc;
  uint8_t scan[4];
};
constexpr SpecialKey kSpecial[] = {
    {SDL_SCANCODE_F1, {0x3B, 0x54, 0x5E, 0x68}},     {SDL_SCANCODE_F2, {0x3C, 0x55, 0x5F, 0x69}},
    {SDL_SCANCODE_F3, {0x3D, 0x56, 0x60, 0x6A}},     {SDL_SCANCODE_F4, {0x3E, 0x57, 0x61, 0x6B}},
    {SDL_SCANCODE_F5, {0x3F, 0x58, 0x62, 0x6C}},     {SDL_SCANCODE_F6, {0x40, 0x59, 0x63, 0x6D}},
    {SDL_SCANCODE_F7, {0x41, 0x5A, 0x64, 0x6E}},     {SDL_SCANCODE_F8, {0x42, 0x5B, 0x65, 0x6F}},
    {SDL_SCANCODE_F9, {0x43, 0x5C, 0x66, 0x70}},     {SDL_SCANCODE_F10, {0x44, 0x5D, 0x67, 0x71}},
    {SDL_SCANCODE_F11, {0x85, 0x87, 0x89, 0x8B}},    {SDL_SCANCODE_F12, {0x86, 0x88, 0x8A, 0x8C}},
    {SDL_SCANCODE_UP, {0x48, 0x48, 0x8D, 0x98}},     {SDL_SCANCODE_DOWN, {0x50, 0x50, 0x91, 0xA0}},
    {SDL_SCANCODE_LEFT, {0x4B, 0x4B, 0x73, 0x9B}},   {SDL_SCANCODE_RIGHT, {0x4D, 0x4D, 0x74, 0x9D}},
    {SDL_SCANCODE_HOME, {0x47, 0x47, 0x77, 0x97}},   {SDL_SCANCODE_END, {0x4F, 0x4F, 0x75, 0x9F}},
    {SDL_SCANCODE_PAGEUP, {0x49, 0x49, 0x84, 0x99}}, {SDL_SCANCODE_PAGEDOWN, {0x51, 0x51, 0x76, 0xA1}},
    {SDL_SCANCODE_INSERT, {0x52, 0x52, 0x92, 0xA2}}, {SDL_SCANCODE_DELETE, {0x53, 0x53, 0x93, 0xA3}},
};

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
  holding = swallowText = false;
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
  SDL_Scancode sc = e.keysym.scancode;
  SDL_Keymod mod = SDL_Keymod(e.keysym.mod);
  bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_LALT, shift = mod & KMOD_SHIFT;
  if ((mod & KMOD_ALT) && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
    bool full = sdl->GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl->SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  if (ctrl && (sc == SDL_SCANCODE_C || sc == SDL_SCANCODE_PAUSE)) {
    BreakPending = SIGINT;  // as Ctrl+C in the terminal: Ctrl+Break
    return;
  }
  swallowText = false;
  if (holding) {
    if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) return;  // a shift key alone is no key
    holding = false;  // the key that ends the hold goes nowhere, a second Pause too
    swallowText = TextKeyScan(sc) != 0 && !ctrl && !alt;
    return;
  }
  if (sc == SDL_SCANCODE_PAUSE) {
    holding = true;  // from this key on: the keys typed before it stay the program's
    return;
  }
  for (const SpecialKey& k : kSpecial)
    if (k.sc == sc) {
      ConsolePushKey(Key{0, k.scan[alt ? 3 : ctrl ? 2 : shift ? 1 : 0]});
      return;
    }
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: ConsolePushKey(Key{uint8_t(ctrl ? 10 : 13), 0x1C}); return;
    case SDL_SCANCODE_ESCAPE: ConsolePushKey(Key{27, 0x01}); return;
    case SDL_SCANCODE_BACKSPACE: ConsolePushKey(Key{uint8_t(ctrl ? 127 : 8), 0x0E}); return;
    case SDL_SCANCODE_TAB: ConsolePushKey(shift ? Key{0, 0x0F} : Key{9, 0x0F}); return;
    default: break;
  }
  uint8_t scan = TextKeyScan(sc);
  if (!scan) return;
  if (alt) {
    // Alt+digit has its own scan codes; Alt+letter gives the letter's.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) scan = uint8_t(0x78 + (sc - SDL_SCANCODE_1));
    ConsolePushKey(Key{0, scan});
  } else if (ctrl) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) ConsolePushKey(Key{uint8_t(1 + (sc - SDL_SCANCODE_A)), scan});
  } else {
    textScan = scan;  // the character follows as text input, in the keyboard's layout
  }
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
