#include "machine/speaker.h"

#include "machine/process.h"
#include "host/audio_sdl.h"
#include "machine/ports.h"
#include "host/wav_recording.h"

namespace {

constexpr int64_t kFlushMs = 100;  // the most of a recording that a kill can lose

double sounding = 0;
ToneRecording recording;
std::string recordingPath;
int64_t lastFlushMs = 0;

void FlushNow() {
  recording.Render(MachineNs(), sounding);
  recording.Flush();
  lastFlushMs = MonotonicMs();
}

void FlushWhenDue() {
  if (recording.IsOpen() && MonotonicMs() - lastFlushMs >= kFlushMs) FlushNow();
}

}  // namespace

void SpeakerTone(uint32_t hertz) {
  if (hertz <= 18) return;  // the timer's divisor would not fit in 16 bits
  uint32_t divisor = kPitClockHz / hertz;
  SpeakerTimerOn(divisor > 0 ? divisor : 1);
}

void SpeakerOff() { PortOut(0x61, PortIn(0x61) & 0xFC); }

void SpeakerSound(double hertz) {
  if (hertz == sounding) return;
  recording.Render(MachineNs(), sounding);  // the tone that ends now, up to now
  sounding = hertz;
  AudioPlay(hertz);
}

double SpeakerHertz() { return sounding; }

bool StartSpeakerRecording(const std::string& path, std::string& error) {
  static bool hooked = false;
  if (!recording.Open(path, MachineNs())) {
    error = recording.Failure();
    return false;
  }
  recordingPath = path;
  lastFlushMs = MonotonicMs();
  if (!hooked) {
    hooked = true;
    AtServiceEvents(FlushWhenDue);
    AtProcessEnd(EndSpeakerRecording);
  }
  return true;
}

void EndSpeakerRecording() {
  if (recordingPath.empty()) return;
  FlushNow();
  recording.Close();
  if (!recording.Failure().empty())
    OutputFileFailed("cannot write the sound file '" + recordingPath + "': " + recording.Failure());
  recordingPath.clear();
}

void ResetSpeaker() {
  sounding = 0;
  recording.Close();
  recordingPath.clear();
  AudioPlay(0);
}
