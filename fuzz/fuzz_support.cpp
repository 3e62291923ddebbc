#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/stream_console.h"
#include "interp/data_cells.h"
#include "interp/evaluator.h"
#include "interp/run_loop.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "process_reset.h"
#include "session.h"

// The sandbox gate. The fuzz binaries link with --wrap for open and openat, so every open in
// the interpreter comes here: a name with a '/' in it (an absolute path, "..\x", a
// subdirectory) is refused as DOS refuses access, which keeps every file a program creates,
// writes or reads inside the working directory. /dev/null stays open to the sound layer, and
// the directory of LLVM_PROFILE_FILE to the coverage build's profiles.
namespace {

// The coverage build's profile goes where LLVM_PROFILE_FILE says (./dev coverage).
bool ProfilePath(const char* path) {
  static const std::string directory = [] {
    const char* file = std::getenv("LLVM_PROFILE_FILE");
    const char* slash = file ? std::strrchr(file, '/') : nullptr;
    return slash ? std::string(file, size_t(slash - file + 1)) : std::string();
  }();
  return !directory.empty() && std::strncmp(path, directory.c_str(), directory.size()) == 0;
}

bool Confined(const char* path) {
  return std::strchr(path, '/') == nullptr || std::strcmp(path, "/dev/null") == 0 || ProfilePath(path);
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_openat64(int dir, const char* path, int flags, ...);

#define ZIRKO_GATE(call)                   \
  va_list args;                            \
  va_start(args, flags);                   \
  mode_t mode = ModeArgument(flags, args); \
  va_end(args);                            \
  if (!Confined(path)) {                   \
    errno = EACCES;                        \
    return -1;                             \
  }                                        \
  return call;

int __wrap_open(const char* path, int flags, ...) { ZIRKO_GATE(__real_open(path, flags, mode)) }
int __wrap_open64(const char* path, int flags, ...) { ZIRKO_GATE(__real_open64(path, flags, mode)) }
int __wrap_openat(int dir, const char* path, int flags, ...) { ZIRKO_GATE(__real_openat(dir, path, flags, mode)) }
int __wrap_openat64(int dir, const char* path, int flags, ...) { ZIRKO_GATE(__real_openat64(dir, path, flags, mode)) }
#undef ZIRKO_GATE
}

namespace {

class BytesInput final : public KeyInput {
 public:
  explicit BytesInput(std::string_view bytes) : bytes_(bytes) {}
  bool Poll(Key& key, int) override {
    if (at_ >= bytes_.size()) return false;
    uint8_t b = uint8_t(bytes_[at_++]);
    if (b == 0 && at_ < bytes_.size())
      key = Key{0, uint8_t(bytes_[at_++])};
    else
      key = Key{b, 0};
    return true;
  }
  bool Ended() const override { return at_ >= bytes_.size(); }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The clocks jump on every reading, so that waits and timing loops end at once; they
// start from the same moment for every input. They stand still during the reset between
// inputs, which reads them as often as the last input's leftovers make it (a tone that
// the ports' reset stops reads the machine clock).
constexpr int64_t kNoon = 12 * 360000;  // in hundredths
int64_t clockHundredths = kNoon;
int64_t machineNs = 0;
bool clocksStill = false;

TimeOfDay FakeClock() {
  if (!clocksStill) clockHundredths = (clockHundredths + 6000) % (24 * 360000);  // a minute a reading
  int64_t h = clockHundredths;
  return {int(h / 360000), int(h / 6000 % 60), int(h / 100 % 60), int(h % 100)};
}
void FakeSleep(int ms) { clockHundredths = (clockHundredths + ms / 10 + 1) % (24 * 360000); }
int64_t FakeMachineNs() { return clocksStill ? machineNs : machineNs += 100000; }  // 0.1 ms a reading

// Statements differ in cost by orders of magnitude (a flood fill of the whole screen takes
// about 5 ms under the instrumentation), so the step limit alone lets a legitimate program
// run for minutes. A run also ends, as at the step limit, once it has taken this long; the
// run loop looks at the events every 4096 statements, so a run takes well under a minute,
// and only a real hang reaches libFuzzer's -timeout.
constexpr auto kRunTime = std::chrono::seconds(5);
std::chrono::steady_clock::time_point deadline;
bool outOfTime = false;

void EndLongRun() {
  if (std::chrono::steady_clock::now() <= deadline) return;
  outOfTime = true;
  throw ExitCalled{kExitStepLimit, {}, {}, {}};
}

std::string directory;

// Programs create only files, never directories.
void RemoveFilesIn(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return;
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlinkat(dirfd(dir), e->d_name, 0);
  closedir(dir);
}

void RemoveDirectory() {
  RemoveFilesIn(directory.c_str());
  rmdir(directory.c_str());
}

std::string startDirectory;
std::vector<std::string> argumentTexts;
std::vector<char*> arguments;

std::string Absolute(const std::string& path) { return path.empty() || path[0] == '/' ? path : startDirectory + path; }

// Positional arguments are corpus directories or inputs; these flags name places too.
void AbsoluteArguments(int argc, char** argv) {
  char here[4096];
  if (!getcwd(here, sizeof here)) std::exit(1);
  startDirectory = std::string(here) + "/";
  static const char* const kPathFlags[] = {
      "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=", "-merge_control_file="};
  bool prefixGiven = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (i > 0 && a[0] != '-') a = Absolute(a);
    for (const char* flag : kPathFlags) {
      size_t n = std::strlen(flag);
      if (a.compare(0, n, flag) == 0) {
        a = flag + Absolute(a.substr(n));
        if (flag == kPathFlags[0]) prefixGiven = true;
      }
    }
    argumentTexts.push_back(a);
  }
  if (!prefixGiven) argumentTexts.push_back("-artifact_prefix=" + startDirectory);
  for (auto& t : argumentTexts) arguments.push_back(t.data());
  arguments.push_back(nullptr);
}

}  // namespace

void FuzzSetUp(int* argc, char*** argv) {
  AbsoluteArguments(*argc, *argv);
  *argv = arguments.data();
  *argc = int(arguments.size()) - 1;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Under TMPDIR when it is set: a worker killed at the end of a run leaves its directory.
  const char* tmp = std::getenv("TMPDIR");
  directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirko-fuzz-XXXXXX";
  if (!mkdtemp(directory.data()) || chdir(directory.c_str()) != 0) {
    std::perror("zirko fuzz: working directory");
    std::exit(1);
  }
  std::atexit(RemoveDirectory);
  InstallModules();
  SetClockSource(FakeClock, FakeSleep);
  SetMachineClock(FakeMachineNs);
  static TrapExit trap;
  AtServiceEvents(EndLongRun);
}

void FuzzResetState(std::string_view keys) {
  deadline = std::chrono::steady_clock::now() + kRunTime;
  outOfTime = false;
  clockHundredths = kNoon;
  machineNs = 0;
  clocksStill = true;
  ResetProcessState();
  clocksStill = false;
  // Then what the driver sets up: the settings every input runs with, the seed, the
  // cleared screen.
  RunSettings run;
  run.noWait = true;
  run.maxSteps = 20000;
  SetRunSettings(run);
  SeedRandom(1);
  ConsoleClear();
  // ZIRKO_FUZZ_SHOW=1 shows what each input prints, for looking into a finding.
  static const bool show = std::getenv("ZIRKO_FUZZ_SHOW") != nullptr;
  ConsoleAttach(show ? MakeStreamRenderer(STDOUT_FILENO, true, false) : std::make_unique<NullRenderer>(),
                std::make_unique<BytesInput>(keys));
}

void FuzzClearDirectory() { RemoveFilesIn("."); }

void FuzzWriteFile(const char* name, std::string_view bytes) {
  std::FILE* f = std::fopen(name, "wb");
  // An empty part has no data pointer, which fwrite must not be given.
  if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) || std::fclose(f) != 0) {
    std::perror(name);
    std::abort();
  }
}

std::string FuzzReadFile(const char* name) {
  std::string bytes;
  if (std::FILE* f = std::fopen(name, "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
  }
  return bytes;
}

std::string_view FuzzTakePart(std::string_view& rest) {
  size_t end = rest.find('\0');
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

bool FuzzLoadProgram() {
  SetCodeByte(1, kLineFeed);
  CodeLen = 1;
  SourceName = "main.zk";
  if (!LoadSource(SourceName)) return false;
  if (CodeLen > kCodeSize - kClosingBytes) FuzzFail("fuzz", "the loader left no room for the closing bytes");
  SetCodeByte(++CodeLen, kLineFeed);
  SetCodeByte(++CodeLen, kEndMark);
  ResolveLabels();
  return true;
}

// Checked byte by byte here rather than with the interpreter's own decoder, which is what
// the output of the targets is checked against.
size_t FuzzUtf8ErrorAt(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = uint8_t(text[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return i;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      uint8_t t = uint8_t(text[i + k]);
      if ((t & 0xC0) != 0x80) return i;
      c = c << 6 | (t & 0x3F);
    }
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
    i += n;
  }
  return std::string_view::npos;
}

void FuzzFail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

bool FuzzConsoleOp(FuzzReader& in, int op) {
  switch (op) {
    case 0: ConsoleWrite(in.Byte()); return true;
    case 1: ConsoleWriteText(in.Text(in.Byte() % 100)); return true;
    case 2: ConsoleSetColour(in.Byte()); return true;
    case 3: ConsoleLineEnd(); return true;
    case 4: {
      int col = in.Byte() % 90, row = in.Byte() % 30;
      ConsoleGotoXY(col, row);
      return true;
    }
    case 5: ConsoleClear(); return true;
    case 6: ConsoleScrollUp(); return true;
  }
  return false;
}

bool FuzzRanOutOfTime() { return outOfTime; }
