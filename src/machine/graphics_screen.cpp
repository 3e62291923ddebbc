// The graphics screens and the displays that show them. Colours resolve through the palette
// only when the screen is shown or saved, so palette changes recolour what is already drawn.
#include "machine/graphics_screen.h"

#include <cstring>
#include <utility>
#include <vector>

#include "machine/bgi.h"
#include "machine/dac.h"
#include "machine/process.h"
#include "machine/real_memory.h"

namespace {

constexpr int kPresentMs = 16;  // at most 60 frames a second
constexpr int kPollMs = 4;      // window events looked at this often while a program computes

// The one mode state: the screen shown, and the one shown last, whose size and pixels the
// screenshot takes once the mode closed (the BGI's before any).
struct ScreenMode {
  GraphicsScreen shown = GraphicsScreen::kNone;
  GraphicsScreen last = GraphicsScreen::kBgi;
};
ScreenMode Mode;

uint8_t Frame[kGfxWidth * kGfxHeight];
uint8_t ClosedPalette[256][3];  // the palette when the screen closed, for the screenshot
uint8_t* const Vga13Frame = RealMemory + kVideoGraphics;
static_assert(kVideoGraphicsBytes == kVgaWidth * kVgaHeight);

std::vector<std::unique_ptr<GraphicsDisplay>> Displays;
uint64_t Changes = 0;    // moves on with every change of the pixels or the palette
uint64_t Presented = 0;  // Changes when the displays last presented the screen
int64_t LastPresent = 0;
int64_t LastPoll = 0;

bool ScreenShown() { return Mode.shown != GraphicsScreen::kNone; }

void OnServiceEvents() {
  if (!ScreenShown() || Displays.empty()) return;
  int64_t now = MonotonicMs();
  if (now - LastPoll >= kPollMs) {
    LastPoll = now;
    for (auto& d : Displays) d->Poll();
  }
  if (Changes != Presented && now - LastPresent >= kPresentMs) PresentGraphics();
}

void OnProcessEnd() {
  for (auto& d : Displays) d->ProcessEnds();
}

// The mode is gone: a window closes, the screen stays in memory for the screenshot.
void LeaveMode() {
  Mode.shown = GraphicsScreen::kNone;
  std::memcpy(ClosedPalette, Palette, sizeof Palette);
  SetTextPalette();
  for (auto& d : Displays) d->ModeClosed();
}

// `screen` is shown from now on, with the default palette.
void ShowMode(GraphicsScreen screen) {
  Mode.shown = Mode.last = screen;
  ResetPalette();
}

// The mode just entered is told to the displays and shown.
void ShowOpenedMode() {
  for (auto& d : Displays) d->ModeOpened();
  GraphicsScreenChanged();
  PresentGraphics();
}

uint8_t* ShownPixels() { return Mode.shown == GraphicsScreen::kMode13 ? Vga13Frame : Frame; }

}  // namespace

GraphicsScreen GraphicsScreenShown() { return Mode.shown; }

uint8_t* BgiPixels() { return Frame; }

void OpenBgiScreen() {
  if (Mode13Open()) LeaveMode();  // an open BGI mode opens again without closing
  ShowMode(GraphicsScreen::kBgi);
  std::memset(Frame, 0, sizeof Frame);
  ShowOpenedMode();
}

void GraphicsScreenChanged() { ++Changes; }

void EnterMode13(bool keep) {
  LeaveGraphicsScreens();  // mode 13h set again closes and opens
  ShowMode(GraphicsScreen::kMode13);
  if (!keep) std::memset(Vga13Frame, 0, 0x10000);  // the whole 64 KiB segment, as the BIOS clears it
  ShowOpenedMode();
}

bool Mode13Open() { return Mode.shown == GraphicsScreen::kMode13; }

void LeaveGraphicsScreens() {
  if (ScreenShown()) LeaveMode();
}

void VideoMemoryChanged() {
  if (Mode13Open()) GraphicsScreenChanged();
}

void BiosPutPixel(int x, int y, uint8_t colour) {
  if (!ScreenShown() || unsigned(x) >= unsigned(GraphicsWidth()) || unsigned(y) >= unsigned(GraphicsHeight())) return;
  ShownPixels()[y * GraphicsWidth() + x] = colour;
  GraphicsScreenChanged();
}

uint8_t BiosGetPixel(int x, int y) {
  if (!ScreenShown() || unsigned(x) >= unsigned(GraphicsWidth()) || unsigned(y) >= unsigned(GraphicsHeight())) return 0;
  return ShownPixels()[y * GraphicsWidth() + x];
}

int GraphicsWidth() { return Mode.last == GraphicsScreen::kMode13 ? kVgaWidth : kGfxWidth; }
int GraphicsHeight() { return Mode.last == GraphicsScreen::kMode13 ? kVgaHeight : kGfxHeight; }

void RenderGraphicsRgb(uint8_t* rgb) {
  const uint8_t(*palette)[3] = ScreenShown() ? Palette : ClosedPalette;
  uint8_t lut[256][3];
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) lut[i][k] = DacLevelTo8(palette[i][k]);
  const uint8_t* pixels = Mode.last == GraphicsScreen::kMode13 ? Vga13Frame : Frame;
  for (int i = 0; i < GraphicsWidth() * GraphicsHeight(); ++i) std::memcpy(rgb + 3 * i, lut[pixels[i]], 3);
}

void InstallGraphics() {
  InstallDac();
  AtServiceEvents(OnServiceEvents);
  AtProcessEnd(OnProcessEnd);
}

void AttachGraphicsDisplay(std::unique_ptr<GraphicsDisplay> display) { Displays.push_back(std::move(display)); }

void PresentGraphics() {
  if (!ScreenShown()) return;
  for (auto& d : Displays) d->Present();
  Presented = Changes;
  LastPresent = MonotonicMs();
}

void ResetGraphics() {
  LeaveGraphicsScreens();
  Mode = ScreenMode{};
  Displays.clear();
  ResetBgi();
  std::memset(Frame, 0, sizeof Frame);
  std::memset(ClosedPalette, 0, sizeof ClosedPalette);
  ResetDac();
  Changes = Presented = 0;
  LastPresent = LastPoll = 0;
}
