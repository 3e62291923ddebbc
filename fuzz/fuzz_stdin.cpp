// Keys, lines and numbers read from a piped standard input. An input is split on its first 0
// byte into the reads a program makes (one byte each: a key, a key as the BIOS gives it, a
// look at the waiting key, a line, a number from the number port, the source text up to
// byte 26, whether the input ended; bit 3 of the first: the stream speaks UTF-8) and the bytes
// standard input holds, read from a memory file as from a pipe. Every read must end, a line
// must keep at most its 255 bytes, a key read as the BIOS gives it must carry no scan code
// but Enter's, and a run may end only as a program that reads past the end of its
// input or types a bad number does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/stream_console.h"
#include "interp/data_cells.h"
#include "machine/console.h"
#include "machine/process.h"

namespace {

const char* const kTarget = "fuzz_stdin";

void Read(uint8_t op) {
  switch (op % 7) {
    case 0: ConsoleReadKey(); break;
    case 1: {
      Key key = ConsoleWaitKey();
      // A piped byte is a character without a key, but for the line end, which is Enter.
      if (key.scan != 0 && !(key.code == 13 && key.scan == 0x1C))
        FuzzFail(kTarget, "a piped byte came with a scan code");
      break;
    }
    case 2: {
      Key key;
      ConsolePeekKey(key);
      break;
    }
    case 3:
      if (ConsoleReadLine().size() > size_t(kTextMax)) FuzzFail(kTarget, "a line longer than 255 bytes");
      break;
    case 4: try { ReadCell(2);  // the number port
      } catch (const ExitCalled& e) {
        if (e.code != 106) throw;  // a bad number
      }
      break;
    case 5: {
      bool typed;
      ConsoleReadText(typed);
      break;
    }
    case 6: ConsoleInputEnded(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view reads = FuzzTakePart(rest);
  bool utf8 = !reads.empty() && (uint8_t(reads[0]) & 8);
  FuzzResetState({});
  int fd = memfd_create("stdin", 0);
  if (fd < 0 || write(fd, rest.data(), rest.size()) != ssize_t(rest.size()) || lseek(fd, 0, SEEK_SET) != 0)
    FuzzFail(kTarget, "no memory file");
  ConsoleAttach(std::make_unique<NullRenderer>(), MakeStreamInput(fd, utf8));
  try {
    // Each read after the end answers at once, and the thousandth of them ends the run.
    for (int round = 0; round < 4; ++round)
      for (char op : reads) Read(uint8_t(op));
  } catch (const ExitCalled& e) {
    if (e.code != kExitNoInput) FuzzFail(kTarget, "the reads ended with exit code " + std::to_string(e.code));
  }
  ConsoleAttach(nullptr, nullptr);
  close(fd);
  return 0;
}
