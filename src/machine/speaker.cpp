/*
 * Holds the one current tone and passes each change, stamped with machine time, to the attached
 * sinks.
 */
#include "machine/speaker.h"

#include <vector>

#include "machine/clock.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "machine/timer.h"

namespace {

double sounding = 0;
std::vector<std::unique_ptr<AudioSink>> sinks;

void AdvanceSinks() {
  if (sinks.empty()) return;
  int64_t now = MachineNs();
  for (auto& sink : sinks) sink->Advance(now);
}

void EndSinks() {
  int64_t now = MachineNs();
  for (auto& sink : sinks) sink->End(now);
}

}  // namespace

void InstallSpeaker() {
  AtServiceEvents(AdvanceSinks);
  AtProcessEnd(EndSinks);
}

void SpeakerAttach(std::unique_ptr<AudioSink> sink) {
  sink->Tone(MachineNs(), sounding);
  sinks.push_back(std::move(sink));
}

void SpeakerTone(uint32_t hertz) {
  if (hertz <= 18) return;  // the timer's divisor would not fit in 16 bits
  // Integer division rounds the pitch: 440 gives 2711, heard as about 440.13 Hz. Above the clock
  // rate the quotient is 0, raised to 1 below because a count of 0 means 65536.
  uint32_t divisor = kPitClockHz / hertz;
  SpeakerTimerOn(divisor > 0 ? divisor : 1);
}

void SpeakerOff() { PortOut(0x61, PortIn(0x61) & 0xFC); }

void SpeakerSound(double hertz) {
  // Port writes that leave the tone as it was stop here, so sinks get no repeated change.
  if (hertz == sounding) return;
  sounding = hertz;
  int64_t now = MachineNs();
  for (auto& sink : sinks) sink->Tone(now, hertz);
}

double SpeakerHertz() { return sounding; }

void ResetSpeaker() {
  sounding = 0;
  sinks.clear();
}
