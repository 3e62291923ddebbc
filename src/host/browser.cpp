#include "host/browser.h"

#include <emscripten.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/screen_text.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/keyboard.h"
#include "machine/process.h"
#include "machine/speaker.h"
#include "machine/vga_text.h"

namespace {

// What the page's script offers (Module.zirkoPage).
// clang-format off
EM_JS(void, PageShow, (const uint8_t* rgb, int width, int height), {
  Module.zirkoPage.show(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
});
EM_JS(void, PageText, (const char* utf8), { Module.zirkoPage.text(UTF8ToString(utf8)); });
EM_JS(void, PageTone, (double hertz), { Module.zirkoPage.tone(hertz); });
// The next event of the page, its three values in out: 0 when there is none.
EM_JS(int, PageNextEvent, (int* out), {
  var e = Module.zirkoPage.nextEvent();
  if (!e) return 0;
  HEAP32[out >> 2] = e[1];
  HEAP32[(out >> 2) + 1] = e[2];
  HEAP32[(out >> 2) + 2] = e[3];
  return e[0];
});
// The page runs for ms milliseconds (0: its pending work only), then the program goes on.
EM_ASYNC_JS(void, PageSleep, (int ms), { await Module.zirkoPage.sleep(ms); });
// clang-format on

// The kinds of PageNextEvent, as the page's script numbers them.
enum PageEvent { kPageKey = 1, kPageText = 2, kPageMouse = 3, kPageBreak = 4 };

// A busy program still lets the page draw and take its events this often.
constexpr int64_t kYieldMs = 25;
constexpr int64_t kFrameMs = 1000 / kVgaFrameHz;

struct Page {
  bool graphics = false;  // a graphics mode is on the canvas
  VgaTextView view;
  bool textChanged = true;  // the cells changed since the page's copy of the text was made
  int64_t mirroredMs = -kFrameMs;
  int64_t yieldedMs = 0;
  std::string text;       // what the page's copy of the text screen holds
  bool dropText = false;  // the key that ended a hold types nothing either
};
Page page;

void Touch() {
  page.view.Touch();
  page.textChanged = true;
}

// The canvas, and the page's copy of the text screen, which follows the cells also while
// graphics are shown; both at most at the VGA's frame rate unless `now`.
void ShowTextScreen(bool now) {
  int64_t ms = MonotonicMs();
  if (!page.graphics && page.view.Draw(ms * 1000000, now)) PageShow(page.view.Rgb(), kVgaTextWidth, kVgaTextHeight);
  if (!page.textChanged || (!now && ms - page.mirroredMs < kFrameMs)) return;
  page.textChanged = false;
  page.mirroredMs = ms;
  std::string text = ScreenText(true, kScreenCols, false);
  if (text == page.text) return;
  page.text = std::move(text);
  PageText(page.text.c_str());
}

// On the text screen a mouse driver counts 8 to a character cell either way.
void NoteMouse(int x, int y, int buttons) {
  if (page.graphics) {
    int w = GraphicsWidth(), h = GraphicsHeight();
    PushMouse(x < 0 ? 0 : x >= w ? w - 1 : x, y < 0 ? 0 : y >= h ? h - 1 : y, buttons);
    return;
  }
  int col = x < 0 ? 0 : x >= kVgaTextWidth ? kScreenCols - 1 : x / kVgaCellWidth;
  int row = y < 0 ? 0 : y >= kVgaTextHeight ? kScreenRows - 1 : y / kVgaCellHeight;
  PushMouse(col * 8, row * 8, buttons);
}

// The page's events since the last look: keys to the machine's keyboard, with the shift keys
// held; typed text as code page 866 (characters it lacks are dropped), with the scan code of
// its key (-1: text without its keys, at the key that types it on the US layout); the mouse
// as INT 33h sees it; Stop as Ctrl+Break.
void TakeEvents() {
  int v[3];
  while (int kind = PageNextEvent(v)) {
    switch (kind) {
      case kPageKey: page.dropText = KeyboardPress(PcKey(v[0]), v[1]) == KeyPress::kDropText; break;
      case kPageText: {
        int byte = UnicodeToCp866(char32_t(v[0]));
        uint8_t scan = v[1] >= 0 ? PcKeyScan(PcKey(v[1])) : v[0] < 0x80 ? CharScan(uint8_t(v[0])) : 0;
        if (byte >= 0 && !page.dropText) ConsolePushKey(Key{uint8_t(byte), scan});
        page.dropText = false;
        break;
      }
      case kPageMouse: NoteMouse(v[0], v[1], v[2]); break;
      case kPageBreak: BreakPending = SIGINT; break;
      default: break;
    }
  }
}

void Yield(int ms) {
  PageSleep(ms);
  page.yieldedMs = MonotonicMs();
  TakeEvents();
}

// The periodic work: a long computation yields now and then, so that Stop still reaches it.
// A hold that Pause began stops the program here, wherever it is, until the next key.
void TakeTurns() {
  TakeEvents();
  if (MonotonicMs() - page.yieldedMs >= kYieldMs) Yield(0);
  if (!KeyboardHolding()) return;
  ShowTextScreen(true);
  while (KeyboardHolding() && !BreakPending) Yield(10);
}

class PageRenderer : public ConsoleRenderer {
 public:
  void Written(uint8_t) override { Touch(); }
  void WrittenText(std::string_view) override { Touch(); }
  void LineEnded() override { Touch(); }
  void Cleared() override { Touch(); }
  void CursorPlaced() override { Touch(); }
  void Touched() override { Touch(); }
  void Refresh() override { ShowTextScreen(false); }
  void Shutdown() override { ShowTextScreen(true); }
};

class PageKeys : public KeyInput {
 public:
  bool Poll(Key&, int timeoutMs) override {
    if (timeoutMs > 0) {
      ShowTextScreen(false);
      Yield(timeoutMs);
    } else {
      TakeEvents();
    }
    return false;  // the keys went into the console's queue
  }
};

class PageGraphics : public GraphicsDisplay {
 public:
  void ModeOpened() override {
    page.graphics = true;
    rgb_.resize(size_t(GraphicsWidth()) * GraphicsHeight() * 3);
  }
  void ModeClosed() override {
    page.graphics = false;
    Touch();
  }
  void Present() override {
    if (!page.graphics) return;
    RenderGraphicsRgb(rgb_.data());
    PageShow(rgb_.data(), GraphicsWidth(), GraphicsHeight());
  }
  void ProcessEnds() override { Present(); }

 private:
  std::vector<uint8_t> rgb_;
};

// The page's script starts a tone at once; the machine runs close to the page's clock.
class PageAudio : public AudioSink {
 public:
  void Tone(int64_t, double hertz) override { PageTone(hertz); }
  void End(int64_t) override { PageTone(0); }
};

}  // namespace

void AttachBrowserHost() {
  page = Page{};
  page.yieldedMs = MonotonicMs();
  page.view.Start(page.yieldedMs * 1000000);
  ConsoleAttach(std::make_unique<PageRenderer>(), std::make_unique<PageKeys>());
  SpeakerAttach(std::make_unique<PageAudio>());
  SetClockSource(nullptr, Yield);
  AtServiceEvents(TakeTurns);
  InputHostOpened();  // the canvas gives INT 33h a mouse, on the text screen too
}

void AttachBrowserGraphics() { AttachGraphicsDisplay(std::make_unique<PageGraphics>()); }
