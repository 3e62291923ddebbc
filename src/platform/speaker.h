// The PC speaker: one model (a tone at a frequency, or silence), heard through SDL audio when
// there is a device, recorded to a WAV file with --sound-file.
#pragma once
#include <cstdint>

void SpeakerTone(uint32_t hertz);  // 1 to 18 hertz leave the speaker as it was
void SpeakerOff();
