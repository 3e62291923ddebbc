// The BGI mode (640x480 in 256 colours): opened through the driver file SVGA256.BGI, as the
// run-time library opens it, then a BGI-style layer of our own draws on the graphics screen's
// framebuffer (graphics_screen.h).
#pragma once
#include <cstdint>
#include <string>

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

// As at the start of the process: no installed driver, no error recorded, never opened.
void ResetBgi();
