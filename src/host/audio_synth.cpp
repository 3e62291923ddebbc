/*
 * Makes one sample per call from a running phase: a two-level wave corrected at both steps, times
 * a gain that glides toward 1 or 0.
 */
#include "host/audio_synth.h"

#include <cmath>

namespace {

// The correction that turns a hard step at phase 0 into a band-limited one.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

constexpr double kFadeSeconds = 0.001;

}  // namespace

double SquareSynth::Next(double hertz, int rate) {
  bool audible = hertz > 0 && hertz < rate / 2.0;
  if (audible) lastHertz = hertz;
  double target = audible ? 1.0 : 0.0;
  gain += (target - gain) * (1.0 - std::exp(-1.0 / (kFadeSeconds * rate)));
  if (lastHertz <= 0) return 0.0;
  double dt = lastHertz / rate;
  double value = phase < 0.5 ? 1.0 : -1.0;
  value += PolyBlep(phase, dt);
  // The falling step lies at phase 0.5; half a period's shift brings it to 0, where the same
  // correction applies, subtracted.
  value -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
  phase += dt;
  if (phase >= 1.0) phase -= 1.0;
  if (gain < 1e-4 && !audible) {
    gain = 0;
    return 0.0;
  }
  return value * gain * kToneLevel;
}
