/*
 * Renders a list of tone changes to a WAV file in one pass. The sample count is settled first,
 * because the header carries the data size and goes out ahead of the sound. Each sample then takes
 * the latest tone at its time, and the bytes gather in a block written out at 64 KiB.
 */
#include "platform/wav_recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/audio_synth.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> Header(uint32_t samples) {
  std::vector<uint8_t> h;
  uint32_t dataBytes = samples * 2;
  PutTag(h, "RIFF");
  // The RIFF size leaves out the first 8 of the 44 header bytes, hence 36.
  Put32(h, 36 + dataBytes);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, 1);  // mono
  Put32(h, kWavRate);
  Put32(h, kWavRate * 2);  // bytes per second
  Put16(h, 2);             // bytes per frame
  Put16(h, 16);            // bits per sample
  PutTag(h, "data");
  Put32(h, dataBytes);
  return h;
}

// The time of sample i, exact for any length of run.
int64_t SampleNs(int64_t startNs, int64_t i) {
  // Whole seconds and the rest are scaled apart so that i * 1000000000 cannot overflow: sample
  // 66150 gives 1 s + 22050 * 1000000000 / 44100 ns = 1.5 s.
  return startNs + i / kWavRate * 1000000000 + i % kWavRate * 1000000000 / kWavRate;
}

}  // namespace

bool WriteToneWav(const std::string& path, const std::vector<ToneChange>& changes, int64_t startNs, int64_t endNs,
                  std::string& error) {
  int64_t span = endNs > startNs ? endNs - startNs : 0;
  int64_t samples = span / 1000000000 * kWavRate + span % 1000000000 * kWavRate / 1000000000;
  // A WAV file cannot hold more than 4 GiB of data: over 13 hours; later sound is dropped.
  constexpr int64_t kMaxSamples = (0xFFFFFFFFLL - 36) / 2;
  if (samples > kMaxSamples) samples = kMaxSamples;
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> block = Header(uint32_t(samples));
  SquareSynth synth;
  size_t next = 0;
  double hertz = 0;
  bool ok = true;
  for (int64_t i = 0; i < samples && ok; ++i) {
    // Of several changes due by this sample, the last one wins.
    int64_t at = SampleNs(startNs, i);
    while (next < changes.size() && changes[next].atNs <= at) hertz = changes[next++].hertz;
    Put16(block, uint16_t(ToPcm16(synth.Next(hertz, kWavRate))));
    if (block.size() >= 65536) {
      ok = std::fwrite(block.data(), 1, block.size(), file.get()) == block.size();
      block.clear();
    }
  }
  if (ok && !block.empty()) ok = std::fwrite(block.data(), 1, block.size(), file.get()) == block.size();
  // FileCloser ignores the result of fclose, so buffered bytes are flushed here, where a failure
  // can still be reported.
  if (ok) ok = std::fflush(file.get()) == 0;
  if (!ok) {
    error = std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}
