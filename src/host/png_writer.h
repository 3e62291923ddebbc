// PNG files of the graphics screen (libpng).
#pragma once
#include <cstdint>
#include <string>

// Writes width*height pixels of 8-bit RGB triples, rows top to bottom. On failure returns
// false with the reason in error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error);
