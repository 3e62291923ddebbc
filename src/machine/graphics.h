// The 256-colour graphics screens: the BGI mode (640x480, opened through the driver file,
// with a BGI-style layer over an indexed framebuffer) and the VGA's mode 13h (320x200, one
// byte a pixel in video memory at A000:0000), both through one 256-entry palette, which
// displays attached by the program's entry show.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int kGfxWidth = 640;
inline constexpr int kGfxHeight = 480;
inline constexpr int kVgaWidth = 320;  // mode 13h
inline constexpr int kVgaHeight = 200;

// Palette entries as 6-bit levels (0..63), red, green, blue. The DAC ports 3C7h-3C9h read and
// write the same table; call PaletteChanged after writing it.
extern uint8_t Palette[256][3];
void PaletteChanged();
// The standard VGA default 256-colour palette, as set at opening.
void ResetPalette();
// The 64-colour table of the text mode, entries 64-255 black: the DAC at the start of the
// process and after the graphics mode closes.
void SetTextPalette();
// A DAC level (0..63, higher bits ignored) as 8 bits.
inline uint8_t DacLevelTo8(uint8_t level) { return uint8_t((level & 63) << 2 | (level & 63) >> 4); }

// Service 1: opens the mode (reads "SVGA256.BGI" from the current directory).
void StartGraphics();
void CloseGraph();

// Drawing; every call ends the process with the BGI error while no mode is open.
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);
void SetColor(int colour);
void Line(int x1, int y1, int x2, int y2);
void Circle(int x, int y, uint16_t radius);
void SetRGBPalette(int colour, int red, int green, int blue);
void ClearDevice();
void SetFillStyle(int pattern, int colour);
void FloodFill(int x, int y, int border);
void SetTextStyle(int font, int direction, int size);
void OutTextXY(int x, int y, const std::string& text);

// --write-driver: writes the shipped driver file into the current directory; the exit code.
// A file of that name with other contents is kept (exit code 1) unless `force`.
int WriteDriverFile(bool force);

// The BGI-style layer beneath the services. Errors that it only records are kept for
// GraphResult, as the interface keeps them: a failed opening, a fill style it lacks.
enum GraphResultCode {
  kGrOk = 0,
  kGrNotDetected = -2,
  kGrFileNotFound = -3,
  kGrInvalidDriver = -4,
  kGrFontNotFound = -8,
  kGrInvalidMode = -10,
  kGrError = -11,
};
inline constexpr int kFirstUserDriver = 1;  // driver 0 asks for detection
int DetectSvga();
// Known under `name`; a second call with the same name only replaces the detect routine.
int InstallUserDriver(const std::string& name, int (*detect)());
// Loads NAME.BGI from `path` (empty: the current directory) and opens the mode, or records
// why it could not; driver 0 asks the installed detect routines.
void InitGraph(int& driver, int& mode, const std::string& path);
// The last recorded error; reading it clears it.
int GraphResult();
bool GraphicsModeOpen();

// Mode 13h, set through the video BIOS: the BGI mode, if open, closes first; the palette
// becomes the default one and, unless `keep`, video memory is cleared.
void EnterMode13(bool keep);
bool Mode13Open();
// Back to the text screen (a text mode set through the BIOS): whichever graphics screen is
// shown closes, as CloseGraph closes the BGI mode.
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
// first), no installed driver, a black screen, the text mode's palette.
void ResetGraphics();
