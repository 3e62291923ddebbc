// The speaker heard through SDL audio. The device opens on the first tone, so programs
// without sound never touch audio; without a device everything here stays silent.
#pragma once

// The tone the output plays from now on (0: silence).
void AudioPlay(double hertz);
