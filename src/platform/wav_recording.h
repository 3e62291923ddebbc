// The speaker's recording: the times the tone changed, rendered to a 16-bit mono PCM WAV.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kWavRate = 44100;

struct ToneChange {
  int64_t atNs;   // on the machine clock
  double hertz;   // 0: silence
};

// Renders from startNs to endNs (silence before the first change; changes in time order)
// into the file. False with the reason in error when the file cannot be written.
bool WriteToneWav(const std::string& path, const std::vector<ToneChange>& changes, int64_t startNs, int64_t endNs,
                  std::string& error);
