// The PC speaker: one model (a tone at a frequency, or silence) that the timer and port 61h
// set, heard by every audio sink attached to it: the SDL output and the WAV recording of the
// platform, a test's listener.
#pragma once
#include <cstdint>
#include <memory>

// What hears the speaker. Each time is on the machine clock (MachineNs), so a sink that
// writes the sound out places every change where it happened, however late it runs.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // From atNs on, the speaker plays `hertz` (0: silence).
  virtual void Tone(int64_t atNs, double hertz) = 0;
  // The machine has run up to nowNs; called with the periodic events (ServiceEvents).
  virtual void Advance(int64_t) {}
  // The process ends at nowNs, whichever way: the last of the sound goes out.
  virtual void End(int64_t) {}
};

// One more sink (any number can listen); it hears the tone in force at once.
void SpeakerAttach(std::unique_ptr<AudioSink> sink);

void SpeakerTone(uint32_t hertz);  // 1 to 18 hertz leave the speaker as it was
void SpeakerOff();

// What the speaker plays now, in hertz, 0 for silence. The port layer sets it whenever
// timer 2 or the gate bits of 61h change; SpeakerTone and SpeakerOff go through the ports.
void SpeakerSound(double hertz);
double SpeakerHertz();

// The sinks advanced with the periodic looks, and ended at the process's end.
void InstallSpeaker();
// Silence, and no sink attached (those attached are dropped without their end).
void ResetSpeaker();
