// The order of the work done on the way out, as the module list installs it, in a child that
// really ends: the end work of the debugger, the displays and the sinks, and the entry's,
// each leaves a line on a pipe with how much the traces and a byte file have written out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "child_process.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/debugger.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "machine/graphics_screen.h"
#include "machine/process.h"
#include "machine/speaker.h"
#include "process_reset.h"

namespace {

int logFd = -1;
const char* const kWrittenOut[] = {"ops.txt", "trace.txt", "bytes"};
void Log(const std::string& line) {
  std::string text = line + ", written out:";
  for (const char* name : kWrittenOut) {
    struct stat st {};
    text += " " + std::to_string(stat(name, &st) == 0 ? int64_t(st.st_size) : -1);
  }
  text += "\n";
  if (write(logFd, text.data(), text.size()) < 0) std::_Exit(3);
}

class Display final : public GraphicsDisplay {
 public:
  void ProcessEnds() override { Log("window"); }
};
class Sink final : public AudioSink {
 public:
  void Tone(int64_t, double) override {}
  void End(int64_t) override { Log("sound"); }
};
class Front final : public DebugFront {
 public:
  bool NextCommand(std::string&) override { return false; }
  void Answer(const std::string& line) override { Log("debugger: " + line); }
};

void EntryEnd() { Log("entry"); }

// Every module with work at the end in use, the entry's own end work registered as the
// driver registers the screen dump; then a real end.
[[noreturn]] void EndWithEveryModuleInUse() {
  StartDebugger(std::make_unique<Front>());
  AttachGraphicsDisplay(std::make_unique<Display>());
  SpeakerAttach(std::make_unique<Sink>());
  SetCodeCacheSettings({"ops.txt"});
  std::fputs("ops trace\n", OpenOpsTrace());  // held in the trace's buffer until its flush
  RunSettings run;
  run.traceFile = "trace.txt";
  SetRunSettings(run);
  std::fputs("statement trace\n", OpenTrace());
  const std::string file = "bytes";
  for (size_t i = 0; i <= file.size(); ++i) WriteCell(Value(20 + i), i < file.size() ? uint8_t(file[i]) : 0);
  FileOpenOrPosition(20, 1, 1);
  for (char c : std::string("byte file\n")) FileWriteByte(1, Value(uint8_t(c)));  // written out at the end
  AtProcessEnd(EntryEnd);
  EndProcess(0);
}

TEST(ModuleOrder, EndWorkRunsInTheListsOrderAndTheEntrysLast) {
  char dir[] = "/tmp/zirko-order-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ChildEnd end = RunInChild([&](int fd) {
    logFd = fd;
    if (chdir(dir) != 0) std::_Exit(4);
    EndWithEveryModuleInUse();
  });
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
  EXPECT_EQ(end.output,
            "debugger: exited with 0, written out: 0 0 0\n"
            "window, written out: 0 0 0\n"
            "sound, written out: 0 0 0\n"
            "entry, written out: 10 16 10\n");
}

}  // namespace
