#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_sdl.h"
#include "machine/process.h"
#include "ports_fixture.h"
#include "wav_fixture.h"

namespace {

constexpr int64_t kSecond = 1000000000;

// What a sink hears: tone changes and the periodic advances, with their machine times.
struct Heard {
  bool tone;  // false: an advance
  int64_t at;
  double hertz;
  bool operator==(const Heard&) const = default;
};
class Listener : public AudioSink {
 public:
  explicit Listener(std::vector<Heard>& log) : log_(log) {}
  void Tone(int64_t at, double hertz) override { log_.push_back({true, at, hertz}); }
  void Advance(int64_t now) override { log_.push_back({false, now, 0}); }

 private:
  std::vector<Heard>& log_;
};

class Speaker : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    path = ::testing::TempDir() + "zirko_speaker_test_" + std::to_string(getpid()) + ".wav";
  }
  void TearDown() override {
    std::remove(path.c_str());
    MachineTest::TearDown();
  }
  // The recording attached to the speaker from now on; the speaker owns it.
  AudioSink* AttachRecording() {
    std::string error;
    std::unique_ptr<AudioSink> wav = OpenWavSink(path, FakeMachineNs, error);
    EXPECT_TRUE(wav) << error;
    AudioSink* kept = wav.get();
    SpeakerAttach(std::move(wav));
    return kept;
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

TEST_F(Speaker, EverySinkHearsEachChangeOnceWithItsMachineTime) {
  std::vector<Heard> first, second;
  int64_t t0 = FakeMachineNs;
  SpeakerAttach(std::make_unique<Listener>(first));
  SpeakerAttach(std::make_unique<Listener>(second));
  Advance(1000);
  SpeakerTone(440);
  Advance(1000);
  SpeakerTone(440);     // the same divisor again: nothing new to hear
  PortOut(0x43, 0xB6);  // reprogramming timer 2 silences it until its count is in
  Advance(1000);
  PortOut(0x42, 0x9B);
  PortOut(0x42, 0x0A);  // 0A9Bh = 2715
  Advance(1000);
  ServiceEvents();  // the periodic events tell how far the machine has run
  PortOut(0x61, 0x00);
  double a440 = kPitClockHz / 2711.0, a439 = kPitClockHz / 2715.0;
  const std::vector<Heard> expected = {
      {true, t0, 0},  // on attaching: the tone in force
      {true, t0 + 1000, a440}, {true, t0 + 2000, 0}, {true, t0 + 3000, a439},
      {false, t0 + 4000, 0},   {true, t0 + 4000, 0},
  };
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  ResetSpeaker();  // and none hears on after a reset
  SpeakerTone(880);
  EXPECT_EQ(first, expected);
}

TEST_F(Speaker, RecordsA440HertzToneWithItsTimingAsItPlays) {
  AudioSink* wav = AttachRecording();
  Advance(kSecond / 10);
  SpeakerTone(440);
  Advance(kSecond / 2);
  ServiceEvents();  // a kill from here on keeps what has sounded
  Wav sofar = ReadWav(path);
  EXPECT_TRUE(sofar.HeaderFitsTheFile());
  EXPECT_EQ(sofar.samples.size(), size_t(kWavRate * 6 / 10));
  SpeakerOff();
  Advance(kSecond / 5);
  wav->End(FakeMachineNs);  // what the process end does
  Wav w = ReadWav(path);
  EXPECT_TRUE(w.HeaderFitsTheFile());
  EXPECT_EQ(w.samples.size(), size_t(kWavRate * 8 / 10));
  auto [on, off] = SoundingSpan(w);
  EXPECT_NEAR(on, 0.1, 0.002);
  EXPECT_NEAR(off, 0.6, 0.004);  // with the short fade that keeps the stop from clicking
  EXPECT_NEAR(ZeroCrossings(w, 0.1, 0.6), 440, 2);
  EXPECT_EQ(ZeroCrossings(w, 0.62, 0.8), 0);
}

TEST_F(Speaker, RecordingStartsWhenAskedForEvenWithoutSound) {
  AudioSink* wav = AttachRecording();
  Wav empty = ReadWav(path);  // there from the start, empty
  EXPECT_TRUE(empty.HeaderFitsTheFile());
  EXPECT_EQ(empty.samples.size(), 0u);
  Advance(kSecond / 4);
  wav->End(FakeMachineNs);
  Wav w = ReadWav(path);
  EXPECT_EQ(w.samples.size(), size_t(kWavRate / 4));
  EXPECT_EQ(SoundingSpan(w).second, 0.0);
}

// SDL's disk driver writes what the device plays into a file, as it plays.
TEST(SdlAudio, OpensOnTheFirstToneAndPlaysIt) {
  namespace fs = std::filesystem;
  fs::path raw = fs::path(::testing::TempDir()) / ("zirko_sdl_audio_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  std::unique_ptr<AudioSink> sink = MakeSdlAudioSink(false);
  sink->Tone(0, 0);
  EXPECT_FALSE(fs::exists(raw)) << "silence opened the device";
  sink->Tone(1, 440);
  ASSERT_TRUE(fs::exists(raw)) << "the first tone did not open the device";
  constexpr uintmax_t kWanted = 44 + 2 * kWavRate / 4;  // a quarter of a second after a header's worth
  for (int i = 0; i < 500 && fs::file_size(raw) < kWanted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  sink->End(2);
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_AUDIODRIVER");
  Wav w = ReadWav(raw.string());  // raw samples: the first 44 bytes are read as the header's
  fs::remove(raw);
  ASSERT_GE(w.bytes.size(), kWanted);
  // Over the sounding part only: a loaded machine may let the device start with silence.
  auto [from, to] = SoundingSpan(w);
  ASSERT_GT(to - from, 0.2);
  EXPECT_NEAR(ZeroCrossings(w, from, to) / (to - from), 2 * 440, 2 * 440 * 0.02);
}

class WavRecording : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path.c_str()); }
  std::string path = ::testing::TempDir() + "zirko_wav_test_" + std::to_string(getpid()) + ".wav";
};

TEST_F(WavRecording, FollowsEveryChangeOfTone) {
  ToneRecording rec;
  ASSERT_TRUE(rec.Open(path, 0)) << rec.Failure();
  const std::pair<double, double> tones[] = {{0.1, 0}, {0.3, 1000}, {0.5, 2000}, {0.6, 0}, {0.8, 500}};
  for (auto [until, hertz] : tones) rec.Render(int64_t(until * kSecond), hertz);
  rec.Close();
  EXPECT_EQ(rec.Failure(), "");
  Wav w = ReadWav(path);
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

// What a kill leaves at any moment is a WAV file whose header tells its true length.
TEST_F(WavRecording, EveryFlushLeavesAPlayableFile) {
  ToneRecording rec;
  ASSERT_TRUE(rec.Open(path, 0)) << rec.Failure();
  EXPECT_TRUE(ReadWav(path).HeaderFitsTheFile());
  rec.Render(kSecond / 10, 440);
  rec.Flush();
  Wav w = ReadWav(path);
  EXPECT_TRUE(w.HeaderFitsTheFile());
  EXPECT_EQ(w.samples.size(), size_t(kWavRate / 10));
  rec.Render(3 * kSecond, 440);  // a long stretch goes out in blocks before the flush
  EXPECT_GT(ReadWav(path).bytes.size(), 44 + 2u * kWavRate);
  rec.Flush();
  w = ReadWav(path);
  EXPECT_TRUE(w.HeaderFitsTheFile());
  EXPECT_EQ(w.samples.size(), size_t(3 * kWavRate));
  EXPECT_NEAR(ZeroCrossings(w, 0, 3), 2 * 3 * 440, 4);
}

// 32768 samples fill a block, which goes out as it fills: nothing is pending at the flush.
TEST_F(WavRecording, AStretchThatEndsWithABlockStillGetsItsSizes) {
  constexpr int64_t kBlockSamples = 32768;
  ToneRecording rec;
  ASSERT_TRUE(rec.Open(path, 0)) << rec.Failure();
  rec.Render((kBlockSamples * kSecond + kWavRate - 1) / kWavRate, 440);
  rec.Flush();
  Wav w = ReadWav(path);
  EXPECT_TRUE(w.HeaderFitsTheFile());
  EXPECT_EQ(w.samples.size(), size_t(kBlockSamples));
}

TEST_F(WavRecording, ReportsAFileThatCannotBeWritten) {
  ToneRecording rec;
  EXPECT_FALSE(rec.Open("/nonexistent-zirko-dir/x.wav", 0));
  EXPECT_NE(rec.Failure(), "");
  ToneRecording full;  // a device that takes nothing: the header's write fails
  EXPECT_FALSE(full.Open("/dev/full", 0));
  EXPECT_NE(full.Failure(), "");
  EXPECT_FALSE(full.IsOpen());
}

}  // namespace
