// SDL's side of the window: loading it and opening the display, the window's one size for
// the run, placing and scaling the picture in it (letterboxed), drawing it again when the
// window needs it, and its events.
#include "host/window_sdl.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "machine/clock.h"
#include "machine/graphics_screen.h"
#include "machine/keyboard.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/vga_text.h"

namespace sdl_window {

const SdlFunctions* sdl = nullptr;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int imageW = 0, imageH = 0;
bool aspect43 = false;

namespace {

bool drawn = false;  // the texture holds a frame to show again

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// SDL falls back on drivers that show nothing when the display cannot be opened; they count
// only when SDL_VIDEODRIVER asks for them (the tests' dummy driver).
bool ShowsNothing(const char* driver) {
  if (Env("SDL_VIDEODRIVER") || !driver) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

std::string CannotOpen() {
  return Format(_("the display %s cannot be opened"), Env("DISPLAY") ? Env("DISPLAY") : Env("WAYLAND_DISPLAY"));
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
      note = fits >= 1 ? Format(_("--scale=%d makes a window larger than the display's usable area (%dx%d); scale %d "
                                  "instead"),
                                asked, usable.w, usable.h, fits)
                       : Format(_("--scale=%d makes a window larger than the display's usable area (%dx%d); the window "
                                  "is shrunk to fit"),
                                asked, usable.w, usable.h);
    scale = asked > 0 ? std::min(asked, fits) : fits;
    if (scale < 1) return ShrinkToFit(roomW, roomH, w, h);
  }
  w *= scale;
  h *= scale;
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
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: OnMouse(e); break;
      default: break;
    }
  }
}

}  // namespace

bool HasDisplay() { return Env("DISPLAY") || Env("WAYLAND_DISPLAY") || Env("SDL_VIDEODRIVER"); }

void SpeakUtf8ToX() {
  if (std::string_view(std::setlocale(LC_CTYPE, nullptr)) == "C") std::setlocale(LC_CTYPE, "C.UTF-8");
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

bool WindowOpen(const std::string& title, int width, int height, int boxW, int boxH, int scale, bool quiet,
                std::string& why, std::string& note) {
  if (!HasDisplay()) {
    why = _(kNoDisplay);
    return false;
  }
  sdl = Sdl();
  if (!sdl) {
    why = SdlMissing();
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
      why = Env("SDL_VIDEODRIVER") ? Format(_("the display cannot be opened (%s)"), sdl->GetError()) : CannotOpen();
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
    why = Format(_("no window can be made (%s)"), sdl->GetError());
    WindowClose();
    return false;
  }
  sdl->ShowWindow(window);
  ResetWindowInput();
  sdl->StartTextInput();
  return true;
}

void WindowShow(const uint8_t* rgb) {
  sdl->UpdateTexture(texture, nullptr, rgb, imageW * 3);
  drawn = true;
  WindowRedraw();
}

void HoldUntilKey(bool ending, ServeWindow serve) {
  KeyboardHold(true);
  while (KeyboardHolding() && !BreakPending) {
    if (ending)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else
      ClockSleep(10);
    TakeEvents();
    if (serve) serve();
  }
  KeyboardHold(false);
}

// The window's events, and a hold that Pause began: as the BIOS did, the program stops
// where it is, whether it looks at the keyboard or not, until the next key; Ctrl+Break, the
// close button or a signal end the hold and then the run.
void WindowPumpEvents(ServeWindow serve) {
  if (!window) return;
  TakeEvents();
  if (KeyboardHolding()) HoldUntilKey(false, serve);
}

void LargestScreen(bool text, int& w, int& h) {
  w = kGfxWidth;
  h = std::max(ShownHeight(kGfxWidth, kGfxHeight), ShownHeight(kVgaWidth, kVgaHeight));
  if (!text) return;
  w = std::max(w, kVgaTextWidth);
  h = std::max(h, ShownHeight(kVgaTextWidth, kVgaTextHeight));
}

}  // namespace sdl_window
