// The graphics driver file reader. An input is the first byte (bit 0: its last four bytes are
// set to the checksum of the rest, so that the fuzzer gets past the checksum) and the bytes of
// SVGA256.BGI. A file the reader takes must hold what a driver can be (a name, 1 to 16 modes,
// each with a size, 2 to 256 colours and an aspect) and read back the same once written
// again; then the graphics mode opens from it in the working directory, as a program's
// service 1 opens it, and a pixel is drawn and read back when the mode opened.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "machine/bgi.h"
#include "machine/graphics_driver.h"
#include "machine/graphics_screen.h"

namespace {

const char* const kTarget = "fuzz_driver";

// The file's FNV-1a checksum of the bytes before it.
void SetChecksum(std::string& bytes) {
  if (bytes.size() < 4) return;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i + 4 < bytes.size(); ++i) h = (h ^ uint8_t(bytes[i])) * 16777619u;
  for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + size_t(k)] = char(h >> (8 * k));
}

bool SameInfo(const DriverInfo& a, const DriverInfo& b) {
  if (a.name != b.name || a.modeCount != b.modeCount) return false;
  for (int i = 0; i < a.modeCount; ++i) {
    const DriverMode &x = a.modes[i], &y = b.modes[i];
    if (x.number != y.number || x.width != y.width || x.height != y.height || x.colours != y.colours ||
        x.aspectX != y.aspectX || x.aspectY != y.aspectY)
      return false;
  }
  return true;
}

void CheckParsed(const DriverInfo& info) {
  if (info.name.empty() || info.name.size() > kDriverNameSize) FuzzFail(kTarget, "a driver name that cannot be");
  if (info.modeCount < 1 || info.modeCount > kDriverModesMax) FuzzFail(kTarget, "a mode count that cannot be");
  for (int i = 0; i < info.modeCount; ++i) {
    const DriverMode& m = info.modes[i];
    if (m.width < 1 || m.height < 1 || m.colours < 2 || m.colours > 256 || m.aspectX < 1 || m.aspectY < 1)
      FuzzFail(kTarget, "mode " + std::to_string(m.number) + " cannot be");
    if (FindDriverMode(info, m.number) == nullptr) FuzzFail(kTarget, "a listed mode is not found");
  }
  DriverInfo again;
  std::string why;
  if (!ParseDriverFile(BuildDriverFile(info), again, &why))
    FuzzFail(kTarget, "the file written again is refused: " + why);
  if (!SameInfo(info, again)) FuzzFail(kTarget, "the file written again reads otherwise");
}

void OpenMode() {
  StartGraphics();
  if (!GraphicsModeOpen()) return;
  PutPixel(kGfxWidth - 1, kGfxHeight - 1, 200);
  if (GetPixel(kGfxWidth - 1, kGfxHeight - 1) != 200) FuzzFail(kTarget, "the pixel drawn does not read back");
  CloseGraph();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) SetChecksum(bytes);
  DriverInfo info;
  std::string why;
  bool taken = ParseDriverFile(bytes, info, &why);
  if (taken)
    CheckParsed(info);
  else if (why.empty())
    FuzzFail(kTarget, "a file refused without a reason");
  FuzzClearDirectory();
  FuzzWriteFile("SVGA256.BGI", bytes);
  FuzzResetState({});
  try {
    OpenMode();
  } catch (const ExitCalled&) {
  }
  return 0;
}
