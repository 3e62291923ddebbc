#include <unistd.h>

#include <cstdio>
#include <string>

#include "ports_fixture.h"
#include "wav_fixture.h"

namespace {

constexpr int64_t kSecond = 1000000000;

class Speaker : public MachineTest {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // the tones below open audio
    MachineTest::SetUp();
    path = ::testing::TempDir() + "zirko_speaker_test_" + std::to_string(getpid()) + ".wav";
  }
  void TearDown() override {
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
  std::string error;
  ASSERT_TRUE(StartSpeakerRecording(path, error)) << error;
  Advance(kSecond / 10);
  SpeakerTone(440);
  Advance(kSecond / 2);
  SpeakerOff();
  Advance(kSecond / 5);
  EndSpeakerRecording();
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
  std::string error;
  ASSERT_TRUE(StartSpeakerRecording(path, error)) << error;
  Wav empty = ReadWav(path);  // there from the start, empty
  EXPECT_TRUE(empty.HeaderFitsTheFile());
  EXPECT_EQ(empty.samples.size(), 0u);
  Advance(kSecond / 4);
  EndSpeakerRecording();
  Wav w = ReadWav(path);
  EXPECT_EQ(w.samples.size(), size_t(kWavRate / 4));
  EXPECT_EQ(SoundingSpan(w).second, 0.0);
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
