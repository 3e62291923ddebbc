// The console as a plain stream. An input is the first byte (bit 0: UTF-8, else code page 866
// as it is; bit 1: colours) and then operations on the console, each an operation byte and
// its operands: bytes written one by one or as a print statement's text, colours, line ends,
// cursor moves, clearing, scrolling, refreshes. The stream goes into a memory file. In UTF-8
// it must be well-formed UTF-8 whose only control bytes are line ends, CR, bell and
// backspace, and colour escapes (complete SGR sequences, and only with colours on). In
// either charset its CRs and LFs are those of the bytes the console was given, whichever
// operation gave them, with each CR LF as one LF; in code page 866 without colours that is
// the whole stream.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/stream_console.h"
#include "machine/console.h"

namespace {

const char* const kTarget = "fuzz_stream";

void Run(FuzzReader& in) {
  for (int ops = 0; in.More() && ops < 512; ++ops) {
    int op = in.Byte() % 8;
    if (!FuzzConsoleOp(in, op)) ConsoleRefresh();
  }
}

// The bytes the console hands its renderer, line ends as CR and LF.
class RawRenderer final : public ConsoleRenderer {
 public:
  explicit RawRenderer(std::string& bytes) : bytes_(bytes) {}
  void Written(uint8_t byte) override { bytes_ += char(byte); }

 private:
  std::string& bytes_;
};

// What the operations gave the console, as the stream should have it: each CR LF as one LF.
std::string StreamRule(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) out += raw[i];
  return out;
}

std::string EndsOnly(std::string_view text) {
  std::string ends;
  for (char c : text)
    if (c == '\r' || c == '\n') ends += c;
  return ends;
}

void CheckUtf8Stream(std::string_view out, bool colour) {
  size_t bad = FuzzUtf8ErrorAt(out);
  if (bad != std::string_view::npos) FuzzFail(kTarget, "not UTF-8 at byte " + std::to_string(bad));
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = uint8_t(out[i]);
    if (b == 27) {
      if (!colour) FuzzFail(kTarget, "an escape without colours at byte " + std::to_string(i));
      size_t j = i + 1;
      if (j >= out.size() || out[j] != '[') FuzzFail(kTarget, "an escape other than SGR at byte " + std::to_string(i));
      while (++j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) {
      }
      if (j >= out.size() || out[j] != 'm') FuzzFail(kTarget, "an unfinished SGR at byte " + std::to_string(i));
      i = j;
    } else if ((b < 0x20 && b != '\n' && b != '\r' && b != 7 && b != 8) || b == 0x7F) {
      FuzzFail(kTarget, "control byte " + std::to_string(b) + " at byte " + std::to_string(i));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 1, colour = data[0] & 2;
  const FuzzReader start{std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
  std::string raw;
  FuzzResetState({});
  ConsoleAttach(std::make_unique<RawRenderer>(raw), nullptr);
  try {
    FuzzReader in = start;
    Run(in);
  } catch (const ExitCalled&) {
  }
  ConsoleAttach(nullptr, nullptr);
  FuzzResetState({});
  int fd = memfd_create("stream", 0);
  if (fd < 0) FuzzFail(kTarget, "no memory file");
  ConsoleAttach(MakeStreamRenderer(fd, utf8, colour), nullptr);  // nothing reads keys
  try {
    FuzzReader in = start;
    Run(in);
  } catch (const ExitCalled&) {
  }
  ConsoleShutdown();
  ConsoleAttach(nullptr, nullptr);
  std::string out;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  close(fd);
  if (utf8) CheckUtf8Stream(out, colour);
  const std::string expected = StreamRule(raw);
  bool whole = !utf8 && !colour;
  if (whole ? out != expected : EndsOnly(out) != EndsOnly(expected))
    FuzzFail(kTarget, whole ? "the stream is not the bytes written" : "the stream's line ends are not those written");
  return 0;
}
