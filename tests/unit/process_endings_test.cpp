// How a run ends, seen from outside: signals end it each in its own way (SIGINT as the PC's
// Ctrl+Break, the others as any Unix program ends), even SIGKILL leaves the sound recorded,
// and output files that cannot be written are refused before the run or fail its exit code.
#include <sys/stat.h>

#include <thread>

#include "binary_fixture.h"
#include "wav_fixture.h"

namespace {

using ProcessEndings = BinaryTest;

TEST_F(ProcessEndings, EachSignalEndsTheRunItsOwnWay) {
  const struct {
    int sig;
    int code;
    const char* console;  // the run's last console line
    const char* err;
  } cases[] = {
      {SIGINT, 255, "started\n^C\n", ""},
      {SIGTERM, 128 + SIGTERM, "started\n", "zirko: terminated by SIGTERM\n"},
      {SIGHUP, 128 + SIGHUP, "started\n", "zirko: terminated by SIGHUP\n"},
      {SIGQUIT, 128 + SIGQUIT, "started\n", "zirko: terminated by SIGQUIT\n"},
  };
  for (const auto& c : cases) {
    Start("PROGRAM\n[started]\n~(15)(3000)\n[never]\n");
    ASSERT_TRUE(WaitForOutput("started")) << c.sig;
    Signal(c.sig);
    EXPECT_EQ(Finish(), c.code) << c.sig;
    std::string out = Read("out.txt");
    EXPECT_EQ(out.substr(out.find("started")), c.console) << c.sig;
    EXPECT_EQ(Read("err.txt"), c.err) << c.sig;
  }
}

// Waits on a pipe that says nothing end as the signal asks too: a named pipe as the source,
// whose writer has not come or is silent, and a line read from standard input.
TEST_F(ProcessEndings, ASignalEndsAWaitOnASilentPipeItsOwnWay) {
  enum Wait { kSourceWithoutWriter, kSilentSource, kSilentInput };
  for (Wait wait : {kSourceWithoutWriter, kSilentSource, kSilentInput}) {
    for (int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(testing::Message() << "wait " << wait << ", signal " << sig);
      for (const char* name : {"p.zk", "in"}) std::filesystem::remove(dir_ / name);
      std::string pipe = wait == kSilentInput ? "in" : "p.zk";
      ASSERT_EQ(mkfifo((dir_ / pipe).c_str(), 0600), 0);
      // Held open for writing, the pipe has a writer that writes nothing.
      int writer = wait == kSourceWithoutWriter ? -1 : open((dir_ / pipe).c_str(), O_RDWR);
      stdin_ = wait == kSilentInput ? (dir_ / "in").string() : "/dev/null";
      Start("PROGRAM\n[started]\n$(2)(2$)\n");
      ASSERT_TRUE(wait != kSilentInput || WaitForOutput("started"));
      ASSERT_TRUE(WaitUntilAsleep());
      Signal(sig);
      EXPECT_EQ(Finish(5), sig == SIGINT ? 255 : 128 + sig);
      EXPECT_EQ(Read("err.txt"), sig == SIGINT ? "" : "zirko: terminated by SIGTERM\n");
      EXPECT_EQ(Read("out.txt").find("^C") != std::string::npos, sig == SIGINT);
      if (writer >= 0) close(writer);
    }
  }
}

// The program prints how many bytes it has written after each write, so the file must hold
// that many, or one more when the signal came between the write and the print.
TEST_F(ProcessEndings, ASignalWhileWritingAFileLeavesEveryByteWrittenInIt) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Start(
        "PROGRAM\n$(10)('out',0)\n~(10)(10,1,1)\n$(100)(0)\n{Write}\n~(11)(1,100$)\n$(100)(100$,1+)\n"
        "$(2)(100$)\n#<Write>\n");
    ASSERT_TRUE(WaitForOutput("\n5000\n")) << sig;
    Signal(sig);
    EXPECT_NE(Finish(), -1) << sig;
    std::istringstream out(Read("out.txt").substr(Read("out.txt").find("[ок]")));
    long printed = 0;
    for (std::string line; std::getline(out, line);)
      if (!line.empty() && line.find_first_not_of("-0123456789") == std::string::npos) ++printed;
    std::string file = Read("out");
    EXPECT_TRUE(long(file.size()) == printed || long(file.size()) == printed + 1)
        << sig << ": " << file.size() << " bytes in the file, " << printed << " written";
    for (size_t i = 0; i < file.size(); ++i)
      if (uint8_t(file[i]) != uint8_t(i)) {
        ADD_FAILURE() << sig << ": byte " << i << " is " << int(uint8_t(file[i]));
        break;
      }
  }
}

TEST_F(ProcessEndings, AKilledRunLeavesThePlayableRecordingOfWhatSounded) {
  Start("PROGRAM\n~(6)(440)\n[playing]\n~(15)(3000)\n", {"--sound-file=tone.wav"});
  ASSERT_TRUE(WaitForOutput("playing"));
  // Killed once the flushes have put half a second of the tone in what the header holds.
  auto recorded = [this] {
    Wav w = ReadWav((dir_ / "tone.wav").string());
    if (!w.HeaderPlayable()) return false;
    w.samples.resize(w.Le32(40) / 2);
    auto [on, off] = SoundingSpan(w);
    return off - on > 0.5;
  };
  for (int i = 0; i < 2000 && !recorded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Signal(SIGKILL);
  EXPECT_EQ(Finish(), -1);
  Wav w = ReadWav((dir_ / "tone.wav").string());
  ASSERT_TRUE(w.HeaderPlayable());
  w.samples.resize(w.Le32(40) / 2);  // what the header holds
  auto [on, off] = SoundingSpan(w);
  EXPECT_GT(off - on, 0.4) << "sounded from " << on << " to " << off << " s";
  EXPECT_NEAR(ZeroCrossings(w, on, off) / (off - on), 2 * 440, 2 * 440 * 0.02);
}

TEST_F(ProcessEndings, OutputFilesThatCannotBeWrittenAreRefusedOrFailTheExitCode) {
  std::filesystem::copy_file(std::filesystem::path(ZIRKO_SOURCE_DATADIR) / "SVGA256.BGI", dir_ / "SVGA256.BGI");
  const char* kGraphics = "PROGRAM\n[ran]\n~(1)(1)\n";
  const struct {
    const char* option;
    const char* source;
    int code;
    const char* err;
  } cases[] = {
      {"--sound-file=", kGraphics, 64, "zirko: --sound-file needs a FILE"},
      {"--screenshot=", kGraphics, 64, "zirko: --screenshot needs a FILE"},
      {"--sound-file=nodir/x.wav", kGraphics, 64, "zirko: cannot write the sound file 'nodir/x.wav': "},
      {"--sound-file=/dev/full", kGraphics, 64, "zirko: cannot write the sound file '/dev/full': "},
      {"--screenshot=nodir/x.png", kGraphics, 64, "zirko: cannot write the screenshot 'nodir/x.png': "},
      // Writable at the start, full at the end.
      {"--screenshot=/dev/full", kGraphics, 74, "zirko: cannot write the screenshot '/dev/full': "},
      {"--screenshot=/dev/full", "PROGRAM\n[ran]\n~(1)(1)\n$(3)(1,0/)\n", 200, "cannot write the screenshot"},
      {"--dump-screen=nodir/x.txt", kGraphics, 64, "zirko: cannot write the screen dump file 'nodir/x.txt': "},
      {"--dump-screen=/dev/full", kGraphics, 74, "zirko: cannot write the screen dump file '/dev/full': No space"},
      {"--trace=nodir/x.txt", kGraphics, 64, "zirko: cannot write the trace file 'nodir/x.txt': No such file"},
      {"--trace-ops=nodir/x.txt", kGraphics, 64, "zirko: cannot write the ops trace file 'nodir/x.txt': No such file"},
  };
  for (const auto& c : cases) {
    Start(c.source, {"--headless", c.option});
    EXPECT_EQ(Finish(), c.code) << c.option;
    EXPECT_NE(Read("err.txt").find(c.err), std::string::npos) << c.option << "\n" << Read("err.txt");
    EXPECT_EQ(Read("out.txt").find("ran") != std::string::npos, c.code != 64) << c.option;
  }
}

}  // namespace
