// The reset list against a fresh process: a program that leaves every module changed, then
// ResetProcessState, then what programs and tests can see of the modules, compared with
// what a new process of this test binary sees.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "child_process.h"
#include "console_fixture.h"
#include "exit_trap.h"
#include "image/source_map.h"
#include "interp/byte_files.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/debugger.h"
#include "interp/evaluator.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/bgi.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/interrupts.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "machine/real_memory.h"
#include "machine/speaker.h"
#include "process_reset.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFreshProbe[] = "ZIRKO_FRESH_PROBE";  // where a fresh process writes what it sees

// The clocks stand still, so that the timers and the BIOS read the same in both processes.
int64_t NoTime() { return 0; }
TimeOfDay Noon() { return {12, 0, 0, 0}; }
void WireProbe() {
  SetMachineClock(NoTime);
  SetClockSource(Noon);
}

// The tones that a sink attached before the reset still hears.
int tonesHeard = 0;
class Listener final : public AudioSink {
 public:
  void Tone(int64_t, double) override { ++tonesHeard; }
};
class Silent final : public DebugFront {
 public:
  bool NextCommand(std::string&) override { return false; }
  void Answer(const std::string&) override {}
};

// Keys from a list; after them, Enter as often as asked (the input never ends). Counts
// the keys taken.
class Keys final : public KeyInput {
 public:
  Keys(std::deque<Key> keys, int& taken) : keys_(std::move(keys)), taken_(taken) {}
  bool Poll(Key& key, int) override {
    ++taken_;
    if (keys_.empty()) {
      key = Key{13, 0x1C};
    } else {
      key = keys_.front();
      keys_.pop_front();
    }
    return true;
  }

 private:
  std::deque<Key> keys_;
  int& taken_;
};

class Capture final : public ConsoleRenderer {
 public:
  explicit Capture(std::string& out) : out_(out) {}
  void Written(uint8_t byte) override { out_ += char(byte); }

 private:
  std::string& out_;
};

uint64_t Hash(const void* data, size_t n) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
  return h;
}

int64_t SizeOf(const fs::path& p) {
  std::error_code e;
  auto n = fs::file_size(p, e);
  return e ? -1 : int64_t(n);
}

// Loads the file as the driver does and runs it; the exit code.
int LoadAndRun(const std::string& name) {
  StartCodeImage();
  SourceName = name;
  LoadSource(name);
  SetCodeByte(++CodeLen, kLineFeed);
  SetCodeByte(++CodeLen, kEndMark);
  ResolveLabels();
  try {
    RunProgram();
  } catch (const ExitCalled& e) {
    return e.code;
  }
  return -1;
}

// A real end (no catch point) in a child: its exit code and standard error.
std::string RealEnd() {
  ChildEnd end = RunInChild([](int fd) {
    dup2(fd, STDERR_FILENO);
    EndProcess(0);
  });
  return "exit " + std::to_string(WEXITSTATUS(end.status)) + ", stderr \"" + end.output + "\"";
}

// What can be seen of every module, the tables first, then what reading the devices and
// running a program show. It changes what it looks at: one look per process.
std::string Observe(const fs::path& dir) {
  std::ostringstream s;
  s << "image " << CodeLen << " " << Hash(Code, sizeof Code) << "\n";
  s << "stacks " << Sp << " " << Pp << " " << Level << " " << Hash(Stack, sizeof Stack) << " "
    << Hash(PStack, sizeof PStack) << " " << Hash(Ret, sizeof Ret) << "\n";
  s << "labels " << LabelCount << " " << Hash(Labels, sizeof Labels) << "\n";
  s << "flags " << GraphOn << " '" << SourceName << "'\n";
  for (int i = 1; i <= kFileSlots; ++i)
    s << "file " << i << " " << Files[i].Bound << " '" << Files[i].Name << "' " << Files[i].Fd << " " << Files[i].Pos
      << "\n";
  s << "memory " << Hash(RealMemory, kRealMemSize) << "\n";
  Key key;
  s << "console " << Screen.col << " " << Screen.row << " " << int(Screen.colour) << " " << Screen.cursorShape << " "
    << (ConsoleRendererNow() != nullptr) << " " << ConsolePeekKey(key) << " " << int(ConsoleLastScan()) << "\n";
  s << "process " << CurrentStatement << " " << BreakPending << " " << BreakRepeated << "\n";
  using namespace code_cache_detail;
  s << "code cache " << ready << " " << LinePoolStarts() << " " << (exprBase != nullptr) << " "
    << Hash(exprIndex, sizeof exprIndex) << " " << Hash(lineIndex, sizeof lineIndex) << " "
    << Hash(nextLine, sizeof nextLine) << " " << Hash(jumpTarget, sizeof jumpTarget) << "\n";
  SourcePlace place;
  s << "source map " << LocateCode(2, place) << "\n";
  s << "graphics " << GraphicsModeOpen() << " " << Hash(Palette, sizeof Palette) << ", mode 13h " << Mode13Open() << " "
    << GraphicsWidth() << ", speaker " << SpeakerHertz() << "\n";
  s << "debugger " << DebugMarks().size() << " " << DebugHistory().size() << " " << (BeforeStatementError != nullptr)
    << " " << (CtrlBreakWhileWaiting != nullptr) << "\n";
  int x = 0, y = 0, buttons = 0;
  InputHostOpened();  // the mouse shows only while a host gives one
  MouseState(x, y, buttons);
  InputHostClosed();
  s << "mouse " << x << " " << y << " " << buttons << "\n";

  WireProbe();
  // A byte written, then the periodic look (the first since the reset): the files wait
  // for their interval to write out. A tone played, heard by no sink.
  WriteCell(20, 'B');
  WriteCell(21, 0);
  FileOpenOrPosition(20, 1, 1);
  FileWriteByte(1, 66);
  int heard = tonesHeard;
  SpeakerTone(440);
  SpeakerOff();
  ServiceEvents();
  s << "written out " << SizeOf(dir / "B") << ", tones heard " << tonesHeard - heard << "\n";
  FileClose(1);
  s << "real end: " << RealEnd() << "\n";
  s << "random " << RandomValue(30000) << " " << RandomValue(30000) << "\n";
  s << "ports " << int(PortIn(0x3C7)) << " " << int(PortIn(0x3C8)) << " " << int(PortIn(0x3C0)) << " "
    << int(PortIn(0x3C1)) << " " << int(PortIn(0x61) & 0x0F) << " " << int(PortIn(0x71));
  PortOut(0x3C0, 1);  // the index, unless the flip-flop waits for data
  PortOut(0x70, 0x21);
  PortOut(0x43, 0x80);  // latch timer 2
  s << " " << int(PortIn(0x3C1)) << " " << int(PortIn(0x71)) << " " << int(PortIn(0x42)) << " " << int(PortIn(0x42))
    << "\n";
  int reads = 0;
  s << "first key " << ConsoleReadKey();
  try {
    while (reads < 2 * kEndedInputReads) {
      ConsoleReadKey();
      ++reads;
    }
  } catch (const ExitCalled& e) {
    s << ", ended after " << reads << " more with " << e.code << "\n";
  }
  ConsolePushKey(Key{'A', 0x1E});
  Registers r;
  r.ax = 0x0100;  // DOS: read a key with echo
  SoftwareInterrupt(0x21, r);
  s << "dos " << r.ax << " " << Screen.col << ", bios " << Hash(RealMemory + kBiosData, 0x100) << "\n";

  std::string shown;
  int taken = 0;
  ConsoleAttach(std::make_unique<Capture>(shown), std::make_unique<Keys>(std::deque<Key>{}, taken));
  int64_t traced = SizeOf(dir / "trace.txt"), opsTraced = SizeOf(dir / "ops.txt");
  std::ofstream(dir / "probe.zk", std::ios::binary) << "PROGRAM\n[\xd0\x96]\n$(3)(1)\n$(3)(2)\n$(3)(3)\n$(3)(4)\n";
  int code = LoadAndRun((dir / "probe.zk").string());
  std::fflush(nullptr);
  s << "run " << code << " '" << shown << "' keys " << taken << " image " << Hash(Code, sizeof Code) << ", traces grew "
    << (SizeOf(dir / "trace.txt") != traced) << " " << (SizeOf(dir / "ops.txt") != opsTraced) << "\n";
  return s.str();
}

// A process started with kFreshProbe set writes what it sees to that file and ends before
// any test runs.
class FreshProbe : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* file = std::getenv(kFreshProbe);
    if (!file) return;
    fs::path path(file);
    TrapExit trap;
    std::string seen = Observe(path.parent_path());
    std::ofstream(path, std::ios::binary) << seen;
    std::_Exit(0);
  }
};
const auto* const kFreshProbeEnvironment = ::testing::AddGlobalTestEnvironment(new FreshProbe);

std::string SeenByAFreshProcess(const fs::path& file) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv(kFreshProbe, file.c_str(), 1);
    execl("/proc/self/exe", "zirko_unit", "--gtest_filter=ProcessReset.*", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProcessReset : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zirko-reset-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    home_ = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    ResetProcessState();
    SetMachineClock(nullptr);
    SetClockSource(nullptr);
    fs::current_path(home_);
    fs::remove_all(dir);
  }
  fs::path dir;

 private:
  TrapExit trap_;
  fs::path home_;
};

TEST_F(ProcessReset, LeavesWhatAFreshProcessSees) {
  // Every module changed: the settings, the traces, a file left open, the stacks, the
  // ports, a key without a character read by DOS (its scan code owed by the console and
  // DOS), the cursor, its shape and colour, a DAC entry, a key waiting, the random state,
  // the mouse, a sound sink, the debugger, the byte files' last write-out.
  WireProbe();
  SetLoaderSettings({SourceCharset::Cp866});
  RunSettings run;
  run.traceFile = (dir / "trace.txt").string();
  SetRunSettings(run);
  SetCodeCacheSettings({(dir / "ops.txt").string()});
  SeedRandom(12345);
  std::string shown;
  int taken = 0;
  ConsoleAttach(std::make_unique<Capture>(shown), std::make_unique<Keys>(std::deque<Key>{{0, 0x3B}}, taken));
  std::ofstream("main.zk", std::ios::binary)
      << "PROGRAM\n"
         "$(10)(65,66,67,0)\n~(10)(10,1,1)\n"
         "$(300)(0,19,0,0,0,0,0,0)\n~(9)(16,300)\n"
         "$(300)(1,0,0,0,0,0,5,10)\n~(9)(33,300)\n"
         "$(300)(2,0,0,0,0,0,5,10)\n~(9)(16,300)\n"
         "$(300)(1,0,0,0,32,7)\n~(9)(16,300)\n"
         "~(7)(968,5)\n~(7)(969,1)\n~(7)(969,2)\n~(7)(969,3)\n~(7)(967,9)\n~(7)(960,1)\n~(7)(960,42)\n~(7)(960,2)\n"
         "~(7)(112,33)\n~(7)(113,99)\n~(7)(67,182)\n~(7)(66,100)\n~(7)(66,0)\n"
         "~(7)(97,1)\nM(0,0,0,0,0)\n"
         "P(1,2)\n*<Deeper>\n{Deeper}\n*<Deeper>\n";
  ASSERT_EQ(LoadAndRun("main.zk"), 202);  // the control stack's end
  ASSERT_EQ(taken, 1);
  ConsolePushKey(Key{'x', 0x2D});
  PushMouse(5, 6, 1);
  SpeakerAttach(std::make_unique<Listener>());
  StartDebugger(std::make_unique<Silent>());
  DebugCommand("watch 10");
  SetMachineClock([] { return int64_t(1'000'000'000); });
  ServiceEvents();  // the files are written out with the events at that time
  SetMachineClock(NoTime);
  code_cache_detail::linePoolStarts = 3;
  GraphOn = 1;
  BreakPending = SIGTERM;
  BreakRepeated = 1;
  OutputFileFailed("a file was lost");
  run.noWait = true;
  run.maxSteps = 2;
  SetRunSettings(run);

  ResetProcessState();
  std::string seen = Observe(dir);
  EXPECT_EQ(seen, SeenByAFreshProcess(dir / "fresh.txt"));
}

}  // namespace
