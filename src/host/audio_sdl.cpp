#include "host/audio_sdl.h"

#include <atomic>
#include <string>

#include "host/audio_synth.h"
#include "host/sdl_library.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

class SdlAudioSink : public AudioSink {
 public:
  explicit SdlAudioSink(bool tellSilence) : tellSilence_(tellSilence) {}
  ~SdlAudioSink() override { Close(); }

  void Tone(int64_t, double hertz) override {
    playing_.store(hertz, std::memory_order_relaxed);
    if (hertz > 0 && !tried_) {
      std::string why = Open();  // said once stderr is no longer muted for SDL
      if (!why.empty() && tellSilence_)
        Notice(Format(_("no sound: %s; the tones are not heard, --sound-file=FILE.wav records them"), why.c_str()));
    }
  }
  void End(int64_t) override { Close(); }

 private:
  static void Fill(void* self, Uint8* stream, int len) {
    auto* sink = static_cast<SdlAudioSink*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    double hertz = sink->playing_.load(std::memory_order_relaxed);
    for (int i = 0; i < len / 2; ++i) out[i] = ToPcm16(sink->synth_.Next(hertz, sink->rate_));
  }

  // Empty when the device plays; otherwise why it does not.
  std::string Open() {
    tried_ = true;
    sdl_ = Sdl();
    if (!sdl_) return SdlMissing();
    std::unique_lock subsystems(SdlSubsystemLock());
    QuietStderr quiet;
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_->GetError();
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 12 ms: tone changes are heard in time
    want.callback = Fill;
    want.userdata = this;
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      std::string why = sdl_->GetError();
      sdl_->QuitSubSystem(SDL_INIT_AUDIO);
      return why;
    }
    subsystems.unlock();
    rate_ = have.freq;
    sdl_->PauseAudioDevice(device_, 0);
    return {};
  }

  void Close() {
    if (device_ == 0) return;
    sdl_->CloseAudioDevice(device_);  // waits for the callback to return
    std::lock_guard subsystems(SdlSubsystemLock());
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    // As when the window closes: SDL's own globals go with the last subsystem.
    if (sdl_->WasInit(SDL_INIT_EVERYTHING) == 0) sdl_->Quit();
  }

  bool tellSilence_;
  bool tried_ = false;  // the device is opened once at most, even when that failed
  const SdlFunctions* sdl_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  std::atomic<double> playing_{0.0};
  SquareSynth synth_;  // touched only by SDL's audio thread once the device runs
};

}  // namespace

std::unique_ptr<AudioSink> MakeSdlAudioSink(bool tellSilence) { return std::make_unique<SdlAudioSink>(tellSilence); }
