#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/options.h"
#include "platform/wav_recording.h"
#include "ports_fixture.h"

namespace {

constexpr int64_t kSecond = 1000000000;

struct Wav {
  std::vector<uint8_t> bytes;
  std::vector<int16_t> samples;
};

Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Wav w;
  w.bytes.assign(std::istreambuf_iterator<char>(in), {});
  for (size_t i = 44; i + 1 < w.bytes.size(); i += 2) w.samples.push_back(int16_t(w.bytes[i] | w.bytes[i + 1] << 8));
  return w;
}

uint32_t Le32(const Wav& w, size_t at) {
  return w.bytes[at] | w.bytes[at + 1] << 8 | w.bytes[at + 2] << 16 | uint32_t(w.bytes[at + 3]) << 24;
}
uint16_t Le16(const Wav& w, size_t at) { return uint16_t(w.bytes[at] | w.bytes[at + 1] << 8); }

// Sign changes from the sample at seconds `from` to the one at `to`: twice the hertz per second.
int ZeroCrossings(const Wav& w, double from, double to) {
  int crossings = 0, last = 0;
  for (size_t i = size_t(from * kWavRate); i < size_t(to * kWavRate) && i < w.samples.size(); ++i) {
    int s = w.samples[i] > 0 ? 1 : w.samples[i] < 0 ? -1 : 0;
    if (s != 0 && last != 0 && s != last) ++crossings;
    if (s != 0) last = s;
  }
  return crossings;
}

// First and last sample louder than a whisper, in seconds.
std::pair<double, double> SoundingSpan(const Wav& w) {
  size_t first = w.samples.size(), last = 0;
  for (size_t i = 0; i < w.samples.size(); ++i) {
    if (std::abs(w.samples[i]) > 300) {
      if (first == w.samples.size()) first = i;
      last = i;
    }
  }
  return {double(first) / kWavRate, double(last) / kWavRate};
}

class Speaker : public MachineTest {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // the tones below open audio
    MachineTest::SetUp();
    path = ::testing::TempDir() + "zirko_speaker_test_" + std::to_string(getpid()) + ".wav";
  }
  void TearDown() override {
    Opt.soundFile.clear();
    std::remove(path.c_str());
    MachineTest::TearDown();
  }
  std::string path;
};

TEST_F(Speaker, ToneProgramsTheTimerPorts) {
  SpeakerTone(440);
  EXPECT_DOUBLE_EQ(SpeakerHertz(), kPitClockHz / 2711.0);
  EXPECT_EQ(PortIn(0x61) & 0x03, 0x03);
  EXPECT_EQ(LatchedCount(2), 2711);
  SpeakerTone(18);  // no divisor fits: the tone stays
  SpeakerTone(1);
  EXPECT_DOUBLE_EQ(SpeakerHertz(), kPitClockHz / 2711.0);
  SpeakerTone(19);
  EXPECT_DOUBLE_EQ(SpeakerHertz(), kPitClockHz / 62799.0);
  SpeakerOff();
  EXPECT_EQ(SpeakerHertz(), 0.0);
  EXPECT_EQ(PortIn(0x61) & 0x03, 0);
  SpeakerTone(5);  // and silence stays too
  EXPECT_EQ(SpeakerHertz(), 0.0);
  SpeakerTone(65535);
  EXPECT_DOUBLE_EQ(SpeakerHertz(), kPitClockHz / 18.0);
}

TEST_F(Speaker, RecordsA440HertzToneWithItsTiming) {
  Opt.soundFile = path;
  Advance(kSecond / 10);
  SpeakerTone(440);
  Advance(kSecond / 2);
  SpeakerOff();
  Advance(kSecond / 5);
  SaveSpeakerRecording();
  Wav w = ReadWav(path);
  ASSERT_GE(w.bytes.size(), 44u);
  EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(w, 4), w.bytes.size() - 8);
  EXPECT_EQ(std::string(w.bytes.begin() + 8, w.bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le16(w, 20), 1);  // PCM
  EXPECT_EQ(Le16(w, 22), 1);  // mono
  EXPECT_EQ(Le32(w, 24), uint32_t(kWavRate));
  EXPECT_EQ(Le16(w, 34), 16);
  EXPECT_EQ(std::string(w.bytes.begin() + 36, w.bytes.begin() + 40), "data");
  EXPECT_EQ(Le32(w, 40), w.bytes.size() - 44);
  EXPECT_EQ(w.samples.size(), size_t(kWavRate * 8 / 10));
  auto [on, off] = SoundingSpan(w);
  EXPECT_NEAR(on, 0.1, 0.002);
  EXPECT_NEAR(off, 0.6, 0.004);  // with the short fade that keeps the stop from clicking
  EXPECT_NEAR(ZeroCrossings(w, 0.1, 0.6), 440, 2);
  EXPECT_EQ(ZeroCrossings(w, 0.62, 0.8), 0);
}

TEST_F(Speaker, RecordingStartsWithTheProcessEvenWithoutSound) {
  Opt.soundFile = path;
  Advance(kSecond / 4);
  SaveSpeakerRecording();
  Wav w = ReadWav(path);
  EXPECT_EQ(w.samples.size(), size_t(kWavRate / 4));
  EXPECT_EQ(SoundingSpan(w).second, 0.0);
}

TEST(WavRecording, FollowsEveryChangeOfTone) {
  std::string path = ::testing::TempDir() + "zirko_wav_test_" + std::to_string(getpid()) + ".wav";
  std::vector<ToneChange> changes = {
      {kSecond / 10, 1000}, {kSecond * 3 / 10, 2000}, {kSecond / 2, 0}, {kSecond * 6 / 10, 500}};
  std::string error;
  ASSERT_TRUE(WriteToneWav(path, changes, 0, kSecond * 8 / 10, error)) << error;
  Wav w = ReadWav(path);
  std::remove(path.c_str());
  struct {
    double from, to;
    int crossings;
  } windows[] = {{0, 0.1, 0}, {0.1, 0.3, 400}, {0.3, 0.5, 800}, {0.51, 0.6, 0}, {0.6, 0.8, 200}};
  for (auto c : windows) EXPECT_NEAR(ZeroCrossings(w, c.from, c.to), c.crossings, 2) << c.from;
  int peak = 0;
  for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 6000);  // a modest level, well clear of clipping
  EXPECT_LT(peak, 12000);
}

TEST(WavRecording, ReportsAFileThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(WriteToneWav("/nonexistent-zirko-dir/x.wav", {}, 0, kSecond, error));
  EXPECT_NE(error, "");
}

}  // namespace
