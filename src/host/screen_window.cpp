// --window: the PC's whole screen in one window, open from the start to the end of the process.
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/window.h"
#include "host/window_sdl.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/vga_text.h"

using namespace sdl_window;

namespace {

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
    if (!ending) FatalMessage(kExitUsage, _(kNoScreenWindow) + why);
    OutputFileFailed(_(kNoScreenWindow) + why, kExitUsage);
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
  if (code == kExitGraphicsError) return _("graphics error");
  if (code == kExitStepLimit) return _("stopped by --max-steps");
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
  sdl->SetWindowTitle(window,
                      Format(_("%s — %s; a key closes the window"), title.c_str(), EndingText(code).c_str()).c_str());
  ScreenWindow& w = screenWindow;
  if (w.graphics) ShowGraphicsScreen();  // what the last look did not show yet
  ShowTextScreen();
  HoldUntilKey(true, ShowTextScreen);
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
    WindowPumpEvents(ShowTextScreen);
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
    WindowPumpEvents(ShowTextScreen);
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
    if (ScreenWindowUp(false)) WindowPumpEvents(ShowTextScreen);
  }
  void ProcessEnds() override { CloseScreenWindow(); }
};

}  // namespace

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
    why = _(kNoDisplay);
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
