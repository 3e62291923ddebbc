// The SDL2 windows, a display of the graphics screen (graphics_window.cpp) and --window's
// whole screen (screen_window.cpp): each shows its picture at the largest whole scale that
// fits the window (letterboxed), drawn again whenever the window needs it (window_sdl.cpp);
// feeds its keys to the console's queue as PC keys and its mouse to the machine's input
// (window_keys.cpp), and turns the close button into Ctrl+Break.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/console.h"
#include "machine/graphics_screen.h"
#include "machine/messages.h"

// A window has one size for the whole run: its largest screen at the scale, never larger
// than the display's usable area (a scale that does not fit is lowered, with a note).
struct WindowSettings {
  std::string title;
  int scale = 0;           // 0: the largest whole factor that fits the display
  std::string screenshot;  // where the screen is saved at the end, for the note without a window
  bool aspect43 = false;   // every screen stretched to 4:3 (mode 13h's 320x200 shown as 320x240)
};

// Opens the window when the mode opens and closes it with the mode. Without a window (no
// display: no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER; SDL cannot be loaded, its video
// does not start or no window can be made) the drawing goes on unseen, and stderr says so
// once, with the reason.
std::unique_ptr<GraphicsDisplay> MakeWindowDisplay(const WindowSettings& settings);

// --window: the PC's whole screen in one window, open from the start to the end of the process.
struct ScreenWindowSettings {
  std::string title;
  int scale = 0;          // 0: the largest whole factor that fits the display
  bool aspect43 = false;  // every screen stretched to 4:3 (720x400 text shown as 720x540)
  // A run that a run-time or graphics error ends keeps the window up, with its last screen,
  // until a key or the close button (false: --no-wait).
  bool holdAtError = true;
};
// Opens it on the text screen, on a thread of its own: the run goes on meanwhile, and the
// window shows the screen from its first look once it is open. False, with the reason for
// people in why, without a display; a display that then cannot be opened ends the run with
// kExitUsage and kNoScreenWindow followed by the reason, at the run's next look at the window;
// a run that ends before that waits for the outcome at its end, and ends with kExitUsage too
// unless it ended with an error of its own.
bool OpenScreenWindow(const ScreenWindowSettings& settings, std::string& why);
inline constexpr const char* kNoScreenWindow = N_("--window: no window can be opened: ");
void CloseScreenWindow();
void SetWindowTitle(const std::string& title);
// Once it is open: the console's renderer and keys (the window's keys, text and mouse), and
// the display that shows the graphics modes in the same window.
std::unique_ptr<ConsoleRenderer> MakeScreenWindowRenderer();
std::unique_ptr<KeyInput> MakeScreenWindowKeys();
std::unique_ptr<GraphicsDisplay> MakeScreenWindowGraphics();

// Tests: whether the window is open, full screen, its title, and what it shows, read back from the
// renderer at the image's size (a pixel of each block where it is scaled). Each waits for an
// opening under way.
bool WindowIsOpen();
bool WindowIsFullScreen();
std::string WindowTitle();
bool WindowReadBack(uint8_t* rgb);
// The whole window as it is drawn, w x h RGB triples.
bool WindowReadWhole(std::vector<uint8_t>& rgb, int& w, int& h);
