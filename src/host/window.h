// The graphics window (SDL2): shows an RGB image integer-scaled, feeds its keys to the
// console's queue as PC keys, follows the mouse, and turns the close button into Ctrl+Break.
#pragma once
#include <cstdint>
#include <string>

// Opens the window for an image of width x height pixels, scaled by `scale` (0: the largest
// whole factor that fits the display). False, with the reason for people in why, when there
// is no display (no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER), SDL cannot be loaded, its
// video does not start or no window can be made; nothing is left open then.
bool WindowOpen(const std::string& title, int width, int height, int scale, std::string& why);
bool WindowIsOpen();
void WindowClose();
// Shows width*height RGB triples, rows top to bottom.
void WindowShow(const uint8_t* rgb);
// Takes the window's events.
void WindowPumpEvents();
// The mouse in image pixels; buttons: bit 0 left, bit 1 right, bit 2 middle.
void WindowMouse(int& x, int& y, int& buttons);
// What the window shows, read back from the renderer at image size (scale 1 only).
bool WindowReadBack(uint8_t* rgb);
std::string WindowTitle();
