// The PC speaker: one model (a tone at a frequency, or silence), heard through SDL audio when
// there is a device, recorded to a WAV file with --sound-file.
#pragma once
#include <cstdint>

void SpeakerTone(uint32_t hertz);  // 1 to 18 hertz leave the speaker as it was
void SpeakerOff();

// What the speaker plays now, in hertz, 0 for silence. The port layer sets it whenever
// timer 2 or the gate bits of 61h change; SpeakerTone and SpeakerOff go through the ports.
void SpeakerSound(double hertz);
double SpeakerHertz();

// Writes the --sound-file recording of everything played since the start; the process
// end does this on every way out.
void SaveSpeakerRecording();
// Tests: silence, an empty recording starting now on the machine clock.
void ResetSpeaker();
