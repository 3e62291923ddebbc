#include "platform/speaker.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/process.h"
#include "platform/audio_sdl.h"
#include "platform/ports.h"
#include "platform/wav_recording.h"

namespace {

double sounding = 0;
std::vector<ToneChange> recorded;  // kept only with --sound-file
int64_t recordStartNs = MachineNs();  // the recording starts with the process

void SaveAtEnd() {
  if (!Opt.soundFile.empty()) SaveSpeakerRecording();
}

// Registered at start-up so that the file is written even when nothing sounded.
struct EndHook {
  EndHook() { AtProcessEnd(SaveAtEnd); }
} endHook;

}  // namespace

void SpeakerTone(uint32_t hertz) {
  if (hertz <= 18) return;  // the timer's divisor would not fit in 16 bits
  uint32_t divisor = kPitClockHz / hertz;
  SpeakerTimerOn(divisor > 0 ? divisor : 1);
}

void SpeakerOff() { PortOut(0x61, PortIn(0x61) & 0xFC); }

void SpeakerSound(double hertz) {
  if (hertz == sounding) return;
  sounding = hertz;
  if (!Opt.soundFile.empty()) recorded.push_back({MachineNs(), hertz});
  AudioPlay(hertz);
}

double SpeakerHertz() { return sounding; }

void SaveSpeakerRecording() {
  std::string error;
  if (!WriteToneWav(Opt.soundFile, recorded, recordStartNs, MachineNs(), error))
    WarnAtEnd("cannot write the sound file " + Opt.soundFile + ": " + error);
}

void ResetSpeaker() {
  sounding = 0;
  recorded.clear();
  recordStartNs = MachineNs();
  AudioPlay(0);
}
