// SDL2, opened on first use instead of linked: its dependencies (X11, Wayland, PulseAudio,
// D-Bus...) are some fifty libraries that would be loaded at every start, while most
// programs never open a window or play a tone. The headers are used for types and constants.
#pragma once

#include <SDL.h>

// The SDL functions the window and the audio use, each called as sdl->Name for SDL_Name.
#define ZIRKO_SDL_FUNCTIONS(X)                                                                   \
  X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit) X(Quit) X(GetDisplayUsableBounds)    \
  X(CreateWindow) X(DestroyWindow) X(GetWindowTitle) X(CreateRenderer) X(DestroyRenderer)      \
  X(CreateTexture) X(DestroyTexture) X(UpdateTexture) X(RenderSetLogicalSize)                  \
  X(RenderSetIntegerScale) X(SetRenderDrawColor) X(RenderClear) X(RenderCopy) X(RenderPresent) \
  X(GetRendererOutputSize) X(RenderReadPixels) X(StartTextInput) X(PollEvent) X(GetModState)   \
  X(OpenAudioDevice) X(PauseAudioDevice) X(CloseAudioDevice)

struct SdlFunctions {
#define ZIRKO_SDL_MEMBER(name) decltype(&SDL_##name) name;
  ZIRKO_SDL_FUNCTIONS(ZIRKO_SDL_MEMBER)
#undef ZIRKO_SDL_MEMBER
};

// Loads libSDL2 on the first call and keeps it to the end of the process. nullptr when the
// library or one of the functions is missing; then every later call says so without trying again.
const SdlFunctions* Sdl();
