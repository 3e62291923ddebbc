// The speaker's recording: a 16-bit mono PCM WAV file written as the sound goes.
//
// Samples are rendered from the tone in force up to each moment asked for. Every flush
// appends them to the file and then sets the sizes in the header to what the file holds, so
// a process killed at any point (SIGKILL included) leaves a playable file with the sound up
// to its last flush. A file that cannot seek (a pipe) gets the sizes of the longest
// recording, which players read as "up to the end of the stream".
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_synth.h"
#include "machine/speaker.h"

inline constexpr int kWavRate = 44100;

class ToneRecording {
 public:
  ToneRecording() = default;
  ToneRecording(const ToneRecording&) = delete;
  ToneRecording& operator=(const ToneRecording&) = delete;
  ~ToneRecording();

  // Creates or empties the file and writes the header of an empty recording that starts at
  // startNs on the machine clock. False when it cannot: Failure() says why.
  bool Open(const std::string& path, int64_t startNs);
  bool IsOpen() const { return fd_ >= 0; }
  // The tone of `hertz` (0: silence) from where the recording stands up to atNs; long
  // stretches go to the file in blocks as they are rendered.
  void Render(int64_t atNs, double hertz);
  // The rendered samples into the file, then the sizes into its header.
  void Flush();
  void Close();
  // Why the file could not be written, which closed the recording; empty while all is well.
  const std::string& Failure() const { return failure_; }

 private:
  bool Write(const uint8_t* bytes, size_t size, int64_t at, bool positioned);
  void WritePending();

  int fd_ = -1;
  bool seekable_ = false;
  int64_t startNs_ = 0;
  int64_t samples_ = 0;        // rendered, whether written yet or not
  int64_t headerSamples_ = 0;  // what the header says the file holds
  std::vector<uint8_t> pending_;
  SquareSynth synth_;
  std::string failure_;
};

// --sound-file: the speaker recorded into the file from startNs on. Each change of tone
// renders the tone that ends; at least every 100 ms of the run the file is brought up to
// date, which is the most a kill can lose. At the end a file that could not be written in
// full is reported, and the exit code says so. nullptr, with the reason in error, when the
// file cannot be created.
std::unique_ptr<AudioSink> OpenWavSink(const std::string& path, int64_t startNs, std::string& error);
