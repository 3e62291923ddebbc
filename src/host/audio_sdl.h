// The speaker heard through SDL audio. The device opens on the first tone, so programs
// without sound never touch audio; without a device the sink stays silent, and says why
// once on stderr when asked to.
#pragma once
#include <memory>

#include "machine/speaker.h"

// Plays each tone as it comes (the machine clock is real time); closes the device at the end.
// `tellSilence`: a first tone that finds no device to play on says so (Diagnostic).
std::unique_ptr<AudioSink> MakeSdlAudioSink(bool tellSilence);
