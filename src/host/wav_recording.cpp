#include "host/wav_recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "machine/messages.h"
#include "machine/process.h"

namespace {

// A WAV file cannot hold more than 4 GiB of data: over 13 hours; later sound is dropped.
constexpr int64_t kMaxSamples = (0xFFFFFFFFLL - 36) / 2;
constexpr size_t kBlockBytes = 1 << 16;  // rendered samples held before they go to the file

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

std::vector<uint8_t> Header(int64_t samples) {
  std::vector<uint8_t> h;
  h.reserve(44);  // the whole header at once; growing it by inserts upsets GCC 12's overflow check
  uint32_t dataBytes = uint32_t(samples * 2);
  PutTag(h, "RIFF");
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

// Samples before the moment span nanoseconds after the start, exact for any length of run.
int64_t SamplesIn(int64_t span) {
  if (span <= 0) return 0;
  int64_t n = span / 1000000000 * kWavRate + span % 1000000000 * kWavRate / 1000000000;
  return n < kMaxSamples ? n : kMaxSamples;
}

constexpr int64_t kFlushNs = 100000000;

class WavSink : public AudioSink {
 public:
  explicit WavSink(std::string path) : path_(std::move(path)) {}
  bool Open(int64_t startNs, std::string& error) {
    lastFlushNs_ = startNs;
    if (recording_.Open(path_, startNs)) return true;
    error = recording_.Failure();
    return false;
  }

  void Tone(int64_t atNs, double hertz) override {
    recording_.Render(atNs, hertz_);  // the tone that ends now, up to now
    hertz_ = hertz;
  }
  void Advance(int64_t nowNs) override {
    if (!recording_.IsOpen() || nowNs - lastFlushNs_ < kFlushNs) return;
    recording_.Render(nowNs, hertz_);
    recording_.Flush();
    lastFlushNs_ = nowNs;
  }
  void End(int64_t nowNs) override {
    recording_.Render(nowNs, hertz_);
    recording_.Close();
    if (!recording_.Failure().empty())
      OutputFileFailed(Format(_("cannot write the sound file '%s': %s"), path_.c_str(), recording_.Failure().c_str()));
  }

 private:
  std::string path_;
  ToneRecording recording_;
  double hertz_ = 0;
  int64_t lastFlushNs_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> OpenWavSink(const std::string& path, int64_t startNs, std::string& error) {
  auto sink = std::make_unique<WavSink>(path);
  if (!sink->Open(startNs, error)) return nullptr;
  return sink;
}

ToneRecording::~ToneRecording() {
  if (fd_ >= 0) close(fd_);
}

bool ToneRecording::Open(const std::string& path, int64_t startNs) {
  Close();
  failure_.clear();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    failure_ = std::strerror(errno);
    return false;
  }
  seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
  startNs_ = startNs;
  samples_ = headerSamples_ = 0;
  synth_ = SquareSynth{};
  std::vector<uint8_t> header = Header(seekable_ ? 0 : kMaxSamples);
  return Write(header.data(), header.size(), 0, false);
}

void ToneRecording::Render(int64_t atNs, double hertz) {
  if (fd_ < 0) return;
  for (int64_t until = SamplesIn(atNs - startNs_); samples_ < until && fd_ >= 0; ++samples_) {
    Put16(pending_, uint16_t(ToPcm16(synth_.Next(hertz, kWavRate))));
    if (pending_.size() >= kBlockBytes) WritePending();
  }
}

void ToneRecording::Flush() {
  if (fd_ < 0) return;
  // The samples first: a kill between the two writes leaves a header that covers less than
  // the file holds, which players accept.
  WritePending();
  // Blocks may have gone out since the last flush with nothing left pending.
  if (!seekable_ || fd_ < 0 || headerSamples_ == samples_) return;
  std::vector<uint8_t> header = Header(samples_);
  if (Write(header.data(), header.size(), 0, true)) headerSamples_ = samples_;
}

void ToneRecording::Close() {
  Flush();
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (close(fd) != 0 && errno != EINTR) failure_ = std::strerror(errno);
}

void ToneRecording::WritePending() {
  if (!pending_.empty() && Write(pending_.data(), pending_.size(), 0, false)) pending_.clear();
}

// On failure the reason is kept and the recording closed.
bool ToneRecording::Write(const uint8_t* bytes, size_t size, int64_t at, bool positioned) {
  while (size > 0) {
    ssize_t n = positioned ? pwrite(fd_, bytes, size, off_t(at)) : write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = std::strerror(n == 0 ? ENOSPC : errno);
      close(std::exchange(fd_, -1));
      pending_.clear();
      return false;
    }
    bytes += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}
