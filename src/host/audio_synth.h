// The speaker's sound as samples: a square wave with its edges smoothed (polyBLEP), so
// that high tones do not alias into noise, and a short fade against clicks when it starts
// and stops. The SDL output and the WAV recording use the same synth.
#pragma once
#include <cstdint>

inline constexpr double kToneLevel = 0.25;  // of full scale: a modest volume

struct SquareSynth {
  double phase = 0;      // 0..1 within a period
  double gain = 0;       // follows 1 while sounding and 0 in silence
  double lastHertz = 0;  // the tone a fade-out goes on with
  // The next sample of a tone of the given hertz (0: silence), -1..1.
  double Next(double hertz, int rate);
};

inline int16_t ToPcm16(double sample) {
  double s = sample * 32767.0;
  return int16_t(s > 32767.0 ? 32767 : s < -32767.0 ? -32767 : s);
}
