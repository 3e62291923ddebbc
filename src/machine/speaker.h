// The PC speaker: one model (a tone at a frequency, or silence), heard through SDL audio when
// there is a device, recorded to a WAV file with --sound-file.
#pragma once
#include <cstdint>
#include <string>

void SpeakerTone(uint32_t hertz);  // 1 to 18 hertz leave the speaker as it was
void SpeakerOff();

// What the speaker plays now, in hertz, 0 for silence. The port layer sets it whenever
// timer 2 or the gate bits of 61h change; SpeakerTone and SpeakerOff go through the ports.
void SpeakerSound(double hertz);
double SpeakerHertz();

// --sound-file: records everything played from now on into the file, written as it goes
// (docs/speaker-and-ports.md). False with the reason when the file cannot be created.
bool StartSpeakerRecording(const std::string& path, std::string& error);
// Ends the recording, which the process end does on every way out; a file that could not be
// written in full is reported then, and the exit code says so.
void EndSpeakerRecording();
// Tests: silence, and no recording.
void ResetSpeaker();
