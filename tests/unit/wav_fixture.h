// WAV files of the speaker's recording read back: the header's fields and the samples.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/wav_recording.h"

struct Wav {
  std::vector<uint8_t> bytes;
  std::vector<int16_t> samples;  // every sample after the 44-byte header

  uint32_t Le32(size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  }
  uint16_t Le16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
  std::string Tag(size_t at, size_t n = 4) const { return std::string(bytes.begin() + at, bytes.begin() + at + n); }
  // A 16-bit mono PCM header at kWavRate whose sizes agree and cover at most the file.
  bool HeaderPlayable() const {
    return bytes.size() >= 44 && Tag(0) == "RIFF" && Le32(4) == Le32(40) + 36 && Tag(8, 8) == "WAVEfmt " &&
           Le16(20) == 1 && Le16(22) == 1 && Le32(24) == uint32_t(kWavRate) && Le16(34) == 16 && Tag(36) == "data" &&
           Le32(40) <= bytes.size() - 44;
  }
  // And its sizes are those of the file.
  bool HeaderFitsTheFile() const { return HeaderPlayable() && Le32(40) == bytes.size() - 44; }
};

inline Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Wav w;
  w.bytes.assign(std::istreambuf_iterator<char>(in), {});
  for (size_t i = 44; i + 1 < w.bytes.size(); i += 2) w.samples.push_back(int16_t(w.bytes[i] | w.bytes[i + 1] << 8));
  return w;
}

// Sign changes from the sample at seconds `from` to the one at `to`: twice the hertz per second.
inline int ZeroCrossings(const Wav& w, double from, double to) {
  int crossings = 0, last = 0;
  for (size_t i = size_t(from * kWavRate); i < size_t(to * kWavRate) && i < w.samples.size(); ++i) {
    int s = w.samples[i] > 0 ? 1 : w.samples[i] < 0 ? -1 : 0;
    if (s != 0 && last != 0 && s != last) ++crossings;
    if (s != 0) last = s;
  }
  return crossings;
}

// First and last sample louder than a whisper, in seconds.
inline std::pair<double, double> SoundingSpan(const Wav& w) {
  size_t first = w.samples.size(), last = 0;
  for (size_t i = 0; i < w.samples.size(); ++i) {
    if (std::abs(w.samples[i]) > 300) {
      if (first == w.samples.size()) first = i;
      last = i;
    }
  }
  return {double(first) / kWavRate, double(last) / kWavRate};
}
