// SDL2, opened on first use instead of linked: its dependencies (X11, Wayland, PulseAudio,
// D-Bus...) are some fifty libraries that would be loaded at every start, while most
// programs never open a window or play a tone. The headers are used for types and constants.
#pragma once

#include <SDL.h>
#include <string>

#include <mutex>

// The SDL functions the window and the audio use, each called as sdl->Name for SDL_Name.
// clang-format off
#define ZIRKO_SDL_FUNCTIONS(X)                                                                       \
  X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit) X(Quit) X(GetDisplayUsableBounds)        \
  X(CreateWindow) X(DestroyWindow) X(GetWindowTitle) X(CreateRenderer) X(DestroyRenderer)          \
  X(CreateTexture) X(DestroyTexture) X(UpdateTexture) X(SetRenderDrawColor) X(RenderClear)         \
  X(RenderCopy) X(RenderPresent) X(GetRendererOutputSize) X(RenderReadPixels) X(StartTextInput)    \
  X(PollEvent) X(GetModState) X(OpenAudioDevice) X(PauseAudioDevice) X(CloseAudioDevice)           \
  X(GetError) X(LogSetOutputFunction) X(GetCurrentVideoDriver) X(SetWindowTitle)                   \
  X(SetWindowFullscreen) X(GetWindowFlags) X(ShowWindow) X(TLSCleanup)
// clang-format on

struct SdlFunctions {
#define ZIRKO_SDL_MEMBER(name) decltype(&SDL_##name) name;
  ZIRKO_SDL_FUNCTIONS(ZIRKO_SDL_MEMBER)
#undef ZIRKO_SDL_MEMBER
};

// Loads libSDL2 on the first call and keeps it to the end of the process, with SDL's own log
// silenced: its messages are not the user's business. nullptr when the library or one of
// the functions is missing; then every later call says so without trying again.
const SdlFunctions* Sdl();
// Why a window or the sound is missing when Sdl() is nullptr, for people.
std::string SdlMissing();

// SDL's subsystems start and stop (and its hints are set) under this lock: the window opens on
// a thread of its own while the speaker may start the audio, and SDL keeps what runs in
// counts that are not safe to change from two threads at once.
std::mutex& SdlSubsystemLock();

// While one lives, stderr goes to /dev/null: the libraries beneath SDL (X11, Wayland, ALSA,
// PulseAudio) complain there, over the console, about what is no fault here (no sound card,
// no Wayland compositor, XDG_RUNTIME_DIR unset).
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};
