// What the window's files share: SDL and the one window with its picture, opened, placed,
// scaled, drawn and served here (window_sdl.cpp); its keys and mouse turned into the
// machine's (window_keys.cpp). The graphics window (graphics_window.cpp) and the --window
// screen window (screen_window.cpp) are two faces of it; window.h is theirs.
#pragma once
#include <cstdint>
#include <string>

#include "host/sdl_library.h"
#include "machine/messages.h"

namespace sdl_window {

extern const SdlFunctions* sdl;  // set once a window was asked for and SDL loaded
extern SDL_Window* window;
extern SDL_Renderer* renderer;
extern SDL_Texture* texture;
extern int imageW, imageH;
extern bool aspect43;  // --aspect=4:3

bool HasDisplay();
inline constexpr const char* kNoDisplay = N_("there is no display (DISPLAY and WAYLAND_DISPLAY are not set)");
// X takes text in the locale's character set: in the C locale the dash of "ZIRKO — name"
// would keep the window manager's title (_NET_WM_NAME) from being set at all.
void SpeakUtf8ToX();

// Opens the window, showing images of width x height pixels first, at the size for the
// largest screen it shows, boxW x boxH (LargestScreen); false, with the reason for people in
// why, when it cannot be, and nothing is left open then; note gets what stderr should say of
// the size. With quiet, what the libraries beneath SDL say on stderr while the display is
// opened goes to /dev/null; on a thread of its own that would take the program's own lines
// too, so there the libraries are only kept from trying a display that is not there.
bool WindowOpen(const std::string& title, int width, int height, int boxW, int boxH, int scale, bool quiet,
                std::string& why, std::string& note);
void WindowClose();
// The largest screen a window shows, as shown: the graphics modes', with text the text
// screen's too. The window's one size for the run holds each of them whole.
void LargestScreen(bool text, int& w, int& h);
// Where the image goes in the window: at the largest whole scale that fits, centred, the rest
// black (letterboxed); in a window smaller than the image, shrunk to fit with its aspect kept.
SDL_Rect ImagePlace();
// Shows images of width x height pixels from now on, in the window as it is.
bool WindowSetImage(int width, int height);
// Shows width*height RGB triples, rows top to bottom.
void WindowShow(const uint8_t* rgb);

// What a window draws while it waits for the user (the screen window's text, which blinks);
// nullptr: nothing but the last frame.
using ServeWindow = void (*)();
// Holds until the next key, serving the window meanwhile (serve, Alt+Enter, redrawing);
// Ctrl+Break, the close button or a signal end the hold too. While the process ends, the
// sleeps do no waiting work of the machine's.
void HoldUntilKey(bool ending, ServeWindow serve);
// The window's events, and a hold that Pause began.
void WindowPumpEvents(ServeWindow serve);

// window_keys.cpp: the window's keys, text and mouse as the PC's.
void ResetWindowInput();  // a window just opened: no key on its way, no hold, the mouse at 0,0
void OnKeyDown(const SDL_KeyboardEvent& e);
void OnText(const char* utf8);
void OnMouse(const SDL_Event& e);  // a motion, a button down or up
void PushMouseState();

}  // namespace sdl_window
