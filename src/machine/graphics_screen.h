// The 256-colour graphics screens: the BGI mode's 640x480 framebuffer, which the BGI layer
// (bgi.h) draws on, and the VGA's mode 13h (320x200, one byte a pixel in video memory at
// A000:0000), both shown through the DAC's palette (dac.h) by the displays attached by the
// program's entry.
#pragma once
#include <cstdint>
#include <memory>

inline constexpr int kGfxWidth = 640;
inline constexpr int kGfxHeight = 480;
inline constexpr int kVgaWidth = 320;  // mode 13h
inline constexpr int kVgaHeight = 200;

enum class GraphicsScreen : uint8_t { kNone, kBgi, kMode13 };
// The graphics screen shown (kNone in text mode).
GraphicsScreen GraphicsScreenShown();

// The BGI mode's framebuffer, kGfxWidth * kGfxHeight palette indices, row by row.
uint8_t* BgiPixels();
// Shows the BGI screen, cleared, with the default palette: mode 13h, if shown, closes first;
// an open BGI screen stays open.
void OpenBgiScreen();
// The pixels or the palette changed: the displays present the screen at their next look.
void GraphicsScreenChanged();

// Mode 13h, set through the video BIOS: the BGI mode, if open, closes first; the palette
// becomes the default one and, unless `keep`, video memory is cleared.
void EnterMode13(bool keep);
bool Mode13Open();
// Back to the text screen (a text mode set through the BIOS, or the BGI mode closed):
// whichever graphics screen is shown closes.
void LeaveGraphicsScreens();
// Video memory of mode 13h was written (the move statement, a byte store).
void VideoMemoryChanged();
// INT 10h 0Ch and 0Dh on the graphics screen shown: a pixel written, or read (0 outside the
// screen or in text mode, where a write does nothing).
void BiosPutPixel(int x, int y, uint8_t colour);
uint8_t BiosGetPixel(int x, int y);

// The size of the graphics screen shown, or else of the last one shown (the BGI's before any).
int GraphicsWidth();
int GraphicsHeight();
// That screen with the palette applied (once the mode closed, the palette it had then):
// GraphicsWidth() * GraphicsHeight() RGB triples of 8 bits.
void RenderGraphicsRgb(uint8_t* rgb);

// What shows the screen: a window, a file written at the end. Every change of the pixels or
// the palette moves a change counter on; a display is asked to present the screen only when
// the counter moved since the last time, at most 60 times a second while a program runs.
class GraphicsDisplay {
 public:
  virtual ~GraphicsDisplay() = default;
  // A mode opened (the BGI's or mode 13h: GraphicsWidth and GraphicsHeight tell its size), on
  // a cleared screen with the default palette; Present follows at once.
  virtual void ModeOpened() {}
  // The mode closed; the screen stays in memory. A switch from one graphics mode to the
  // other closes the first before the second opens.
  virtual void ModeClosed() {}
  // The screen changed since it was last presented (RenderGraphicsRgb reads it).
  virtual void Present() {}
  // Every few milliseconds while the mode is open: a window takes its events here.
  virtual void Poll() {}
  // The process ends, whichever way.
  virtual void ProcessEnds() {}
};
// Several can be attached; each is told everything from then on, in the order attached.
void AttachGraphicsDisplay(std::unique_ptr<GraphicsDisplay> display);
// Presents the screen on every display now, while a graphics screen is shown.
void PresentGraphics();
// The text mode's palette, and the displays' polling, presenting and end.
void InstallGraphics();
// As a fresh process has it: no mode, no display attached (the mode is closed on them
// first), no installed driver, a black screen, the text mode's palette (ResetBgi, ResetDac).
void ResetGraphics();
