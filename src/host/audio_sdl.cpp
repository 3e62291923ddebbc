#include "host/audio_sdl.h"

#include <atomic>

#include "machine/process.h"
#include "host/audio_synth.h"
#include "host/sdl_library.h"

namespace {

bool tried = false;
const SdlFunctions* sdl = nullptr;
SDL_AudioDeviceID device = 0;
int rate = 44100;
std::atomic<double> playing{0.0};
SquareSynth synth;  // touched only by SDL's audio thread once the device runs

void Fill(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<int16_t*>(stream);
  double hertz = playing.load(std::memory_order_relaxed);
  for (int i = 0; i < len / 2; ++i) out[i] = ToPcm16(synth.Next(hertz, rate));
}

void CloseAudio() {
  sdl->CloseAudioDevice(device);
  sdl->QuitSubSystem(SDL_INIT_AUDIO);
  device = 0;
}

void OpenAudio() {
  tried = true;
  sdl = Sdl();
  if (!sdl) return;
  QuietStderr quiet;
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 12 ms: tone changes are heard in time
  want.callback = Fill;
  device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  rate = have.freq;
  AtProcessEnd(CloseAudio);
  sdl->PauseAudioDevice(device, 0);
}

}  // namespace

void AudioPlay(double hertz) {
  playing.store(hertz, std::memory_order_relaxed);
  if (hertz > 0 && !tried) OpenAudio();
}
