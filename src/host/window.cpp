#include "host/window.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/sdl_library.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/process.h"
#include "machine/vga_text.h"

namespace {

const SdlFunctions* sdl = nullptr;  // set once a window was asked for and SDL loaded
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int imageW = 0, imageH = 0;
bool drawn = false;     // the texture holds a frame to show again
bool aspect43 = false;  // --aspect=4:3
int mouseX = 0, mouseY = 0, mouseButtons = 0;
uint8_t textScan = 0;      // the scan code of the key whose text is on its way
bool holding = false;      // Pause holds the program until the next key
bool swallowText = false;  // the key that ended a hold types nothing either

SDL_Rect ImagePlace();

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

bool HasDisplay() { return Env("DISPLAY") || Env("WAYLAND_DISPLAY") || Env("SDL_VIDEODRIVER"); }
constexpr const char* kNoDisplay = "there is no display (DISPLAY and WAYLAND_DISPLAY are not set)";

// SDL falls back on drivers that show nothing when the display cannot be opened; they count
// only when SDL_VIDEODRIVER asks for them (the tests' dummy driver).
bool ShowsNothing(const char* driver) {
  if (Env("SDL_VIDEODRIVER") || !driver) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// X takes text in the locale's character set: in the C locale the dash of "ZIRKO — name"
// would keep the window manager's title (_NET_WM_NAME) from being set at all.
void SpeakUtf8ToX() {
  if (std::string_view(std::setlocale(LC_CTYPE, nullptr)) == "C") std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string CannotOpen() {
  return std::string("the display ") + (Env("DISPLAY") ? Env("DISPLAY") : Env("WAYLAND_DISPLAY")) + " cannot be opened";
}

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

// A point of the window as a pixel of the image; outside the image, at its edge.
void NoteMouse(int x, int y) {
  SDL_Rect place = ImagePlace();
  x = place.w > 0 ? (x - place.x) * imageW / place.w : 0;
  y = place.h > 0 ? (y - place.y) * imageH / place.h : 0;
  mouseX = x < 0 ? 0 : x >= imageW ? imageW - 1 : x;
  mouseY = y < 0 ? 0 : y >= imageH ? imageH - 1 : y;
}

// On the text screen a mouse driver counts in a virtual 640x200 screen, 8 to a character
// cell either way, so that a program divides by 8 for the column and the row.
void PushMouseState() {
  if (imageW == kVgaTextWidth && imageH == kVgaTextHeight)
    PushMouse(mouseX / kVgaCellWidth * 8, mouseY / kVgaCellHeight * 8, mouseButtons);
  else
    PushMouse(mouseX, mouseY, mouseButtons);
}

int ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

void WindowClose() {
  if (!sdl) return;
  if (texture) sdl->DestroyTexture(texture);
  if (renderer) sdl->DestroyRenderer(renderer);
  if (window) sdl->DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  std::lock_guard subsystems(SdlSubsystemLock());
  if (sdl->WasInit(SDL_INIT_VIDEO)) sdl->QuitSubSystem(SDL_INIT_VIDEO);
  // SDL's own globals (its D-Bus connection among them) go only with the last subsystem.
  if (sdl->WasInit(SDL_INIT_EVERYTHING) == 0) sdl->Quit();
}

// The height the image is shown at: with a 4:3 aspect every screen fills a 4:3 monitor, as
// the VGA's 400 and 200 lines did.
int ShownHeight(int width, int height) { return aspect43 ? width * 3 / 4 : height; }

// w x h scaled to fit roomW x roomH, its aspect kept.
void ShrinkToFit(int roomW, int roomH, int& w, int& h) {
  bool widthBinds = int64_t(roomW) * h <= int64_t(roomH) * w;
  int fitW = widthBinds ? roomW : int(int64_t(roomH) * w / h);
  int fitH = widthBinds ? int(int64_t(roomW) * h / w) : roomH;
  w = fitW;
  h = fitH;
}

// Where the image goes in the window: at the largest whole scale that fits, centred, the rest
// black (letterboxed); in a window smaller than the image, shrunk to fit with its aspect kept.
SDL_Rect ImagePlace() {
  int outW = 0, outH = 0;
  sdl->GetRendererOutputSize(renderer, &outW, &outH);
  int w = imageW, h = ShownHeight(imageW, imageH);
  if (w <= 0 || h <= 0) return SDL_Rect{0, 0, outW, outH};
  int scale = std::min(outW / w, outH / h);
  if (scale >= 1) {
    w *= scale;
    h *= scale;
  } else {
    ShrinkToFit(outW, outH, w, h);
  }
  return SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
}

// Shows the last frame again: whenever the window's contents were lost (exposed, restored,
// resized, full screen toggled), since a still picture brings no new frame of its own.
void WindowRedraw() {
  if (!drawn) return;
  SDL_Rect place = ImagePlace();
  sdl->SetRenderDrawColor(renderer, 0, 0, 0, 255);
  sdl->RenderClear(renderer);
  sdl->RenderCopy(renderer, texture, nullptr, &place);
  sdl->RenderPresent(renderer);
}

// Shows images of width x height pixels from now on, in the window as it is.
bool WindowSetImage(int width, int height) {
  if (!texture || width != imageW || height != imageH) {
    if (texture) sdl->DestroyTexture(texture);
    texture = sdl->CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
    drawn = false;
    if (!texture) return false;
  }
  imageW = width;
  imageH = height;
  return true;
}

// Room kept inside the usable area for a window manager's frame: its borders and title bar
// (a window that does not fit with them is cut down by the window manager, its picture with it).
constexpr int kFrameWidth = 16, kFrameHeight = 32;

// The window's size for the whole run: the largest screen it shows (boxW x boxH as shown) at
// the asked scale, or at the largest whole one that fits the display's usable area; never
// larger than that area. An asked scale that does not fit is lowered, and note says so.
void ChooseWindowSize(int boxW, int boxH, int asked, int& w, int& h, std::string& note) {
  SDL_Rect usable{0, 0, 0, 0};
  int scale = asked > 0 ? asked : 1;
  w = boxW;
  h = boxH;
  if (sdl->GetDisplayUsableBounds(0, &usable) == 0 && usable.w > kFrameWidth && usable.h > kFrameHeight) {
    int roomW = usable.w - kFrameWidth, roomH = usable.h - kFrameHeight;
    int fits = std::min(roomW / boxW, roomH / boxH);
    if (asked > fits)
      note = "--scale=" + std::to_string(asked) + " makes a window larger than the display's usable area (" +
             std::to_string(usable.w) + "x" + std::to_string(usable.h) + "); " +
             (fits >= 1 ? "scale " + std::to_string(fits) + " instead" : "the window is shrunk to fit");
    scale = asked > 0 ? std::min(asked, fits) : fits;
    if (scale < 1) return ShrinkToFit(roomW, roomH, w, h);
  }
  w *= scale;
  h *= scale;
}

// Opens the window, showing images of width x height pixels first, at the size
// ChooseWindowSize gives for the largest screen it shows, boxW x boxH; false, with the reason
// for people in why, when it cannot be, and nothing is left open then; note gets what
// stderr should say of the size. With quiet, what the libraries beneath SDL say on stderr
// while the display is opened goes to /dev/null; on a thread of its own that would take the
// program's own lines too, so there the libraries are only kept from trying a display that
// is not there.
bool WindowOpen(const std::string& title, int width, int height, int boxW, int boxH, int scale, bool quiet,
                std::string& why, std::string& note) {
  if (!HasDisplay()) {
    why = kNoDisplay;
    return false;
  }
  sdl = Sdl();
  if (!sdl) {
    why = "SDL 2 (libSDL2-2.0.so.0) cannot be loaded";
    return false;
  }
  {
    std::lock_guard subsystems(SdlSubsystemLock());
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C stays ours
    // SDL's own software renderer: the screen is drawn here, pixel by pixel, so a GPU would
    // only scale it, and an OpenGL renderer costs some 60 ms to start (Mesa and LLVM loaded)
    // and, drawn by the processor (llvmpipe: Xvfb, no GPU driver), several times the
    // processor time for each frame. The window's surface then goes to the display without
    // OpenGL too.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // X alone when only X is named: a display that fails then fails without Wayland's
    // complaints about XDG_RUNTIME_DIR (SDL_VIDEODRIVER still decides when it is set).
    if (Env("DISPLAY") && !Env("WAYLAND_DISPLAY")) sdl->SetHint(SDL_HINT_VIDEODRIVER, "x11");
    std::optional<QuietStderr> hush;
    if (quiet) hush.emplace();
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
      why =
          Env("SDL_VIDEODRIVER") ? std::string("the display cannot be opened (") + sdl->GetError() + ")" : CannotOpen();
      if (sdl->WasInit(SDL_INIT_EVERYTHING) == 0) sdl->Quit();  // what the attempt left behind (D-Bus)
      return false;
    }
  }
  if (ShowsNothing(sdl->GetCurrentVideoDriver())) {
    why = CannotOpen();
    WindowClose();
    return false;
  }
  int windowW = 0, windowH = 0;
  ChooseWindowSize(boxW, boxH, scale, windowW, windowH, note);
  window = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowW, windowH,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window) renderer = sdl->CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!renderer || !WindowSetImage(width, height)) {
    why = std::string("no window can be made (") + sdl->GetError() + ")";
    WindowClose();
    return false;
  }
  sdl->ShowWindow(window);
  mouseX = mouseY = mouseButtons = 0;
  textScan = 0;
  holding = swallowText = false;
  sdl->StartTextInput();
  return true;
}

// Shows width*height RGB triples, rows top to bottom.
void WindowShow(const uint8_t* rgb) {
  sdl->UpdateTexture(texture, nullptr, rgb, imageW * 3);
  drawn = true;
  WindowRedraw();
}

void TakeEvents() {
  SDL_Event e;
  while (sdl->PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: BreakPending = SIGINT; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: BreakPending = SIGINT; break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: WindowRedraw(); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN: OnKeyDown(e.key); break;
      case SDL_TEXTINPUT: OnText(e.text.text); break;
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
}

void ShowTextScreen();

// Holds until the next key, serving the window meanwhile (blinking, Alt+Enter, redrawing);
// Ctrl+Break, the close button or a signal end the hold too. While the process ends, the
// sleeps do no waiting work of the machine's.
void HoldUntilKey(bool ending) {
  holding = true;
  while (holding && !BreakPending) {
    if (ending)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else
      ClockSleep(10);
    TakeEvents();
    ShowTextScreen();
  }
  holding = false;
}

// The window's events, and a hold that Pause began: as the BIOS did, the program stops
// where it is, whether it looks at the keyboard or not, until the next key; Ctrl+Break, the
// close button or a signal end the hold and then the run.
void WindowPumpEvents() {
  if (!window) return;
  TakeEvents();
  if (holding) HoldUntilKey(false);
}

// The largest screen a window shows, as shown: the graphics modes', with text the text
// screen's too. The window's one size for the run holds each of them whole.
void LargestScreen(bool text, int& w, int& h) {
  w = kGfxWidth;
  h = std::max(ShownHeight(kGfxWidth, kGfxHeight), ShownHeight(kVgaWidth, kVgaHeight));
  if (!text) return;
  w = std::max(w, kVgaTextWidth);
  h = std::max(h, ShownHeight(kVgaTextWidth, kVgaTextHeight));
}

class WindowDisplay : public GraphicsDisplay {
 public:
  explicit WindowDisplay(const WindowSettings& settings) : settings_(settings) {}
  ~WindowDisplay() override { Close(); }

  void ModeOpened() override {
    if (window) return;  // opened again over an open mode
    std::string why, note;
    SpeakUtf8ToX();
    aspect43 = settings_.aspect43;
    int boxW, boxH;
    LargestScreen(false, boxW, boxH);
    if (!WindowOpen(settings_.title, GraphicsWidth(), GraphicsHeight(), boxW, boxH, settings_.scale, true, why, note))
      return TellOffScreen(why);
    if (!note.empty() && !toldSize_) Diagnostic(note);
    toldSize_ = true;  // the window opens at the same size every time
    InputHostOpened();
    PushMouseState();
    rgb_.resize(size_t(GraphicsWidth()) * GraphicsHeight() * 3);
  }
  void ModeClosed() override { Close(); }
  void Present() override {
    if (!window) return;
    RenderGraphicsRgb(rgb_.data());
    WindowShow(rgb_.data());
  }
  void Poll() override { WindowPumpEvents(); }
  void ProcessEnds() override { Close(); }

 private:
  void Close() {
    if (!window) return;
    WindowClose();
    InputHostClosed();
  }
  // Once a run: without a window the drawing goes on unseen, which would look like nothing.
  void TellOffScreen(const std::string& why) {
    if (toldOffScreen_) return;
    toldOffScreen_ = true;
    Notice("no graphics window: " + why + "; the graphics are drawn off screen" +
           (settings_.screenshot.empty() ? ", --screenshot=FILE.png saves them at the end"
                                         : " and saved to " + settings_.screenshot + " at the end"));
  }

  WindowSettings settings_;
  bool toldOffScreen_ = false;
  bool toldSize_ = false;
  std::vector<uint8_t> rgb_;  // the screen in RGB, once the window opened
};

// The PC's screen in one window for the whole run: the text screen as a VGA draws it, or the
// graphics screen while a mode is open.
struct ScreenWindow {
  bool shown = false;     // the window is --window's, and taken over from the opening
  bool graphics = false;  // a graphics mode is shown
  VgaTextView text;
  std::vector<uint8_t> rgb;  // the graphics screen
  std::string title;         // given while the window was still opening
};
ScreenWindow screenWindow;

// The window opens on a thread of its own, so that the program starts at once rather than
// when SDL has loaded its fifty libraries and connected to the display (some 25 ms, more
// than many a program runs). Until the outcome is taken over here, the window's globals are
// that thread's: this one looks only at `opening`.
struct Opening {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;  // the window is open, or why says why not
  bool opened = false;
  std::string why;   // why it did not open
  std::string note;  // what stderr says of its size
};
Opening* opening = nullptr;  // while the thread opens the window
bool holdAtError = false;    // a run ended by an error keeps the window up until a key

void OpenAside(Opening* o, ScreenWindowSettings settings) {
  std::string why, note;
  int boxW, boxH;
  LargestScreen(true, boxW, boxH);
  bool opened = WindowOpen(settings.title, kVgaTextWidth, kVgaTextHeight, boxW, boxH, settings.scale, false, why, note);
  std::unique_lock l(o->lock);
  o->done = true;
  o->opened = opened;
  o->why = why;
  o->note = note;
  o->finished.notify_all();
  l.unlock();                                          // from here on o is the other thread's
  if (const SdlFunctions* s = Sdl()) s->TLSCleanup();  // what SDL kept for this thread (its error text)
}

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void ShowGraphicsImage() {
  WindowSetImage(GraphicsWidth(), GraphicsHeight());
  screenWindow.rgb.resize(size_t(GraphicsWidth()) * GraphicsHeight() * 3);
}

void ShowGraphicsScreen() {
  RenderGraphicsRgb(screenWindow.rgb.data());
  WindowShow(screenWindow.rgb.data());
}

// Whether the window is there for this thread: takes the opening's outcome over once it is in
// (waiting for it with wait). A display that cannot be opened ends the run as a missing one
// does; at the end of the process (ending), the run that ended first ends so all the same.
bool ScreenWindowUp(bool wait, bool ending = false) {
  if (!opening) return window != nullptr;
  std::unique_lock l(opening->lock);
  if (!opening->done && !wait) return false;
  opening->finished.wait(l, [] { return opening->done; });
  bool opened = opening->opened;
  std::string why = opening->why, note = opening->note;
  l.unlock();
  delete opening;
  opening = nullptr;
  if (!opened) {
    InputHostClosed();
    if (!ending) FatalMessage(kExitUsage, kNoScreenWindow + why);
    OutputFileFailed(kNoScreenWindow + why, kExitUsage);
    return false;
  }
  if (!note.empty()) Diagnostic(note);
  ScreenWindow& w = screenWindow;
  w.shown = true;
  w.text.Start(NowNs());
  if (!w.title.empty()) sdl->SetWindowTitle(window, w.title.c_str());
  if (w.graphics) {
    ShowGraphicsImage();
    ShowGraphicsScreen();  // a still picture drawn before the window was there shows now
  }
  PushMouseState();
  return true;
}

void ShowTextScreen() {
  ScreenWindow& w = screenWindow;
  if (!w.shown || w.graphics) return;
  if (w.text.Draw(NowNs())) WindowShow(w.text.Rgb());
}

// Whether the exit code is a run-time error's, a graphics error's or the step limit's.
bool EndedByError(int code) {
  switch (code) {
#define ZIRKO_RUN_ERROR_CASE(name, number, meaning) case number:
    ZIRKO_RUN_ERRORS(ZIRKO_RUN_ERROR_CASE)
#undef ZIRKO_RUN_ERROR_CASE
    case kExitGraphicsError:
    case kExitStepLimit: return true;
    default: return false;
  }
}

// What ended the run, for the title of a window that waits after it.
std::string EndingText(int code) {
  if (code == kExitGraphicsError) return "graphics error";
  if (code == kExitStepLimit) return "stopped by --max-steps";
  return RunTimeErrorText(RunError(code));
}

// A run ended by a run-time or graphics error (or the step limit) keeps the window up with
// its last screen, the error's message on it, until a key or the close button, as the end
// of a program waits for Enter; the title says what happened. Not after Ctrl+Break or a
// signal, which the user gave, nor with --no-wait.
void HoldAtEnd() {
  int code = EndingCode();
  if (!holdAtError || !EndedByError(code) || BreakPending) return;
  std::string title = sdl->GetWindowTitle(window);
  sdl->SetWindowTitle(window, (title + " — " + EndingText(code) + "; a key closes the window").c_str());
  ScreenWindow& w = screenWindow;
  if (w.graphics) ShowGraphicsScreen();  // what the last look did not show yet
  ShowTextScreen();
  HoldUntilKey(true);
}

class ScreenWindowRenderer : public ConsoleRenderer {
 public:
  void Written(uint8_t) override { screenWindow.text.Touch(); }
  void WrittenText(std::string_view) override { screenWindow.text.Touch(); }
  void LineEnded() override { screenWindow.text.Touch(); }
  void Cleared() override { screenWindow.text.Touch(); }
  void CursorPlaced() override { screenWindow.text.Touch(); }
  void Touched() override { screenWindow.text.Touch(); }
  void Refresh() override {
    if (!ScreenWindowUp(false)) return;
    WindowPumpEvents();
    ShowTextScreen();
  }
  void Shutdown() override { CloseScreenWindow(); }
};

// The keys arrive through the window's events, into the console's queue. A wait sleeps
// rather than waiting in SDL: without a focused window SDL's wait polls every millisecond.
class ScreenWindowKeys : public KeyInput {
 public:
  bool Poll(Key&, int timeoutMs) override {
    if (timeoutMs > 0) ClockSleep(timeoutMs);
    if (!ScreenWindowUp(false)) return false;
    WindowPumpEvents();
    ShowTextScreen();
    return false;
  }
};

class ScreenWindowGraphics : public GraphicsDisplay {
 public:
  void ModeOpened() override {
    screenWindow.graphics = true;
    if (ScreenWindowUp(false)) ShowGraphicsImage();
  }
  void ModeClosed() override {
    screenWindow.graphics = false;
    screenWindow.text.Touch();
    if (ScreenWindowUp(false)) WindowSetImage(kVgaTextWidth, kVgaTextHeight);
  }
  void Present() override {
    if (screenWindow.graphics && ScreenWindowUp(false)) ShowGraphicsScreen();
  }
  void Poll() override {
    if (ScreenWindowUp(false)) WindowPumpEvents();
  }
  void ProcessEnds() override { CloseScreenWindow(); }
};

}  // namespace

std::unique_ptr<GraphicsDisplay> MakeWindowDisplay(const WindowSettings& settings) {
  return std::make_unique<WindowDisplay>(settings);
}

bool WindowIsOpen() { return ScreenWindowUp(true); }

bool WindowIsFullScreen() {
  return ScreenWindowUp(true) && (sdl->GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

std::string WindowTitle() { return ScreenWindowUp(true) ? sdl->GetWindowTitle(window) : ""; }

bool WindowReadWhole(std::vector<uint8_t>& rgb, int& w, int& h) {
  if (!ScreenWindowUp(true)) return false;
  sdl->GetRendererOutputSize(renderer, &w, &h);
  rgb.assign(size_t(w) * h * 3, 0);
  // Drawn again rather than read after presenting, when the back buffer is undefined.
  SDL_Rect place = ImagePlace();
  sdl->SetRenderDrawColor(renderer, 0, 0, 0, 255);
  sdl->RenderClear(renderer);
  sdl->RenderCopy(renderer, texture, nullptr, &place);
  return sdl->RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) == 0;
}

bool WindowReadBack(uint8_t* rgb) {
  std::vector<uint8_t> whole;
  int w = 0, h = 0;
  if (!WindowReadWhole(whole, w, h)) return false;
  SDL_Rect place = ImagePlace();
  for (int y = 0; y < imageH; ++y)
    for (int x = 0; x < imageW; ++x) {
      size_t from = 3 * (size_t(place.y + y * place.h / imageH) * w + size_t(place.x + x * place.w / imageW));
      std::memcpy(rgb + 3 * (size_t(y) * imageW + x), &whole[from], 3);
    }
  return true;
}

bool OpenScreenWindow(const ScreenWindowSettings& settings, std::string& why) {
  if (!HasDisplay()) {
    why = kNoDisplay;
    return false;
  }
  aspect43 = settings.aspect43;
  holdAtError = settings.holdAtError;
  screenWindow = ScreenWindow{};
  SpeakUtf8ToX();  // before the thread: setlocale is for one thread at a time
  opening = new Opening;
  std::thread(OpenAside, opening, settings).detach();
  InputHostOpened();  // INT 33h has the window's mouse in text mode too, from the start
  PushMouse(0, 0, 0);
  return true;
}

void CloseScreenWindow() {
  // A run over before the window opened still learns whether it could: a display that cannot
  // be opened is the same error however short the run.
  if (!ScreenWindowUp(true, true)) return;
  HoldAtEnd();
  screenWindow.shown = false;
  WindowClose();
  InputHostClosed();
}

std::unique_ptr<ConsoleRenderer> MakeScreenWindowRenderer() { return std::make_unique<ScreenWindowRenderer>(); }
std::unique_ptr<KeyInput> MakeScreenWindowKeys() { return std::make_unique<ScreenWindowKeys>(); }
std::unique_ptr<GraphicsDisplay> MakeScreenWindowGraphics() { return std::make_unique<ScreenWindowGraphics>(); }

void SetWindowTitle(const std::string& title) {
  if (opening) {
    screenWindow.title = title;  // set once the window is taken over
    return;
  }
  if (window) sdl->SetWindowTitle(window, title.c_str());
}
