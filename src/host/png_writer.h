// PNG files of the graphics screen (libpng).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/graphics_screen.h"

// Whether PNG files can be written: the library loads. If not, false with the reason in error.
bool CanWritePng(std::string& error);
// Writes width*height pixels of 8-bit RGB triples, rows top to bottom. On failure returns
// false with the reason in error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error);
// The graphics screen as it stands, with the palette applied.
bool WriteGraphicsScreenshot(const std::string& path, std::string& error);
// The text screen as the VGA draws it, 720x400, everything that blinks showing.
bool WriteTextScreenshot(const std::string& path, std::string& error);
// --screenshot: a display that writes the screen to path when the process ends, as it
// stands then: the graphics screen while a graphics mode is open, the text screen once the
// program went back to it or never left it; a file that cannot be written then is reported
// and the exit code says so.
std::unique_ptr<GraphicsDisplay> MakeScreenshotWriter(const std::string& path);
