// TEMPORARY until the graphics layer lands.
#include "devices/graphics.h"
// Gives the graphics interface a zeroed palette and drawing calls that do nothing, so its callers
// link; GetPixel answers 0, the mouse is reported absent at 0,0, and WriteDriverFile returns 1.
uint8_t Palette[256][3];
void PaletteChanged() {}
void ResetPalette() {}
void StartGraphics() {}
void CloseGraph() {}
void PutPixel(int, int, int) {}
int GetPixel(int, int) { return 0; }
void SetColor(int) {}
void Line(int, int, int, int) {}
void Circle(int, int, uint16_t) {}
void SetRGBPalette(int, int, int, int) {}
void ClearDevice() {}
void SetFillStyle(int, int) {}
void FloodFill(int, int, int) {}
void SetTextStyle(int, int, int) {}
void OutTextXY(int, int, const std::string&) {}
bool MouseAvailable() { return false; }
void MouseState(int& x, int& y, int& b) { x = y = b = 0; }
int WriteDriverFile() { return 1; }
