// The 256-colour graphics mode: opening through the driver file, and a BGI-style layer
// over an indexed 640x480 framebuffer with a 256-entry palette.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int kGfxWidth = 640;
inline constexpr int kGfxHeight = 480;

// Palette entries as 6-bit levels (0..63), red, green, blue. The DAC ports 3C7h-3C9h read and
// write the same table; call PaletteChanged after writing it.
extern uint8_t Palette[256][3];
void PaletteChanged();
// The standard VGA default 256-colour palette, as set at opening.
void ResetPalette();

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

// Mouse for INT 33h: false while there is no window to take it from.
bool MouseAvailable();
void MouseState(int& x, int& y, int& buttons);

// --write-driver: writes the shipped driver file into the current directory.
int WriteDriverFile();
