// What the WAV and PNG writers are given. The first byte chooses (mod 4):
//   0  the speaker's recording: events of 3 bytes (kind, 16-bit time step) with a timer
//      divisor for each tone: tones, silences, the machine's periodic advance. The file must
//      be a playable 16-bit mono WAV whose sizes are those of the file, with as many samples
//      as the run's length holds.
//   1  a PNG of the size the next two bytes give (1 to 256 each), the pixels from the rest.
//   2  the screenshot of mode 13h: a palette (levels with bits beyond 6 too) and pixels.
//   3  the screenshot of the text screen: character and attribute pairs.
// Every PNG must be written, start with the signature and an IHDR of its size, 8-bit RGB,
// and consist of whole chunks whose CRCs match, IEND last.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/png_writer.h"
#include "host/wav_recording.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/graphics_screen.h"
#include "machine/real_memory.h"
#include "machine/vga_text.h"
#include "wav_fixture.h"

namespace {

const char* const kTarget = "fuzz_media";

void Recording(FuzzReader& in) {
  constexpr int64_t kStart = 5000000;
  std::string error;
  auto sink = OpenWavSink("sound.wav", kStart, error);
  if (!sink) FuzzFail(kTarget, "the sound file cannot be opened: " + error);
  int64_t now = kStart;
  for (int events = 0; in.More() && events < 64; ++events) {
    uint8_t kind = in.Byte();
    now += int64_t(in.Byte() | in.Byte() << 8) * 1000;  // up to 65 ms a step
    switch (kind % 3) {
      case 0: {
        int divisor = in.Byte() | in.Byte() << 8;
        sink->Tone(now, 1193182.0 / (divisor ? divisor : 65536));
        break;
      }
      case 1: sink->Tone(now, 0); break;
      case 2: sink->Advance(now); break;
    }
  }
  sink->End(now);
  sink.reset();
  Wav wav = ReadWav("sound.wav");
  if (!wav.HeaderFitsTheFile())
    FuzzFail(kTarget, "a WAV header of " + std::to_string(wav.bytes.size() < 44 ? 0 : wav.Le32(40)) +
                          " data bytes in a file of " + std::to_string(wav.bytes.size()));
  int64_t span = now - kStart;
  int64_t expect = span / 1000000000 * kWavRate + span % 1000000000 * kWavRate / 1000000000;
  if (int64_t(wav.samples.size()) != expect)
    FuzzFail(kTarget, std::to_string(wav.samples.size()) + " samples where " + std::to_string(expect) + " were played");
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint8_t(s[at + 1]) << 16 | uint8_t(s[at + 2]) << 8 | uint8_t(s[at + 3]);
}

void CheckPng(int width, int height) {
  std::string png = FuzzReadFile("shot.png");
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) FuzzFail(kTarget, "no PNG signature");
  size_t at = 8;
  std::string last;
  bool data = false;
  while (at + 12 <= png.size()) {
    uint32_t length = Be32(png, at);
    if (length > png.size() - at - 12) FuzzFail(kTarget, "a chunk runs past the end of the file");
    std::string type = png.substr(at + 4, 4);
    const uint8_t* body = reinterpret_cast<const uint8_t*>(png.data() + at + 4);
    if (Crc32(body, length + 4) != Be32(png, at + 8 + length)) FuzzFail(kTarget, "chunk " + type + ": a bad CRC");
    if (at == 8 && (type != "IHDR" || length != 13 || Be32(png, 16) != uint32_t(width) ||
                    Be32(png, 20) != uint32_t(height) || png[24] != 8 || png[25] != 2))
      FuzzFail(kTarget, "not an IHDR of " + std::to_string(width) + "x" + std::to_string(height) + " 8-bit RGB");
    data |= type == "IDAT";
    last = type;
    at += 12 + length;
  }
  if (at != png.size() || last != "IEND" || !data) FuzzFail(kTarget, "the chunks do not end with IEND after the data");
}

void Png(FuzzReader& in) {
  int width = in.Byte() + 1, height = in.Byte() + 1;
  std::string rgb(size_t(width) * size_t(height) * 3, '\0');
  in.Fill(reinterpret_cast<uint8_t*>(rgb.data()), rgb.size());
  std::string error;
  if (!WritePng("shot.png", width, height, reinterpret_cast<const uint8_t*>(rgb.data()), error))
    FuzzFail(kTarget, "the PNG was not written: " + error);
  CheckPng(width, height);
}

void GraphicsShot(FuzzReader& in) {
  EnterMode13(false);
  uint8_t levels[256 * 3];
  in.Fill(levels, sizeof levels);
  std::memcpy(Palette, levels, sizeof levels);
  PaletteChanged();
  in.at += sizeof levels;
  in.Fill(RealMemory + kVideoGraphics, kVideoGraphicsBytes);
  VideoMemoryChanged();
  std::string error;
  if (!WriteGraphicsScreenshot("shot.png", error)) FuzzFail(kTarget, "the screenshot was not written: " + error);
  CheckPng(kVgaWidth, kVgaHeight);
}

void TextShot(FuzzReader& in) {
  ConsoleScreenToVideoMemory();
  in.Fill(RealMemory + kVideoText, kVideoTextBytes);
  RealMemoryWritten(kVideoText, kVideoTextBytes);
  std::string error;
  if (!WriteTextScreenshot("shot.png", error)) FuzzFail(kTarget, "the screenshot was not written: " + error);
  CheckPng(kVgaTextWidth, kVgaTextHeight);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  std::string error;
  if (!CanWritePng(error)) FuzzFail(kTarget, "no PNG library: " + error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzReader in{std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
  FuzzClearDirectory();
  FuzzResetState({});
  try {
    switch (data[0] % 4) {
      case 0: Recording(in); break;
      case 1: Png(in); break;
      case 2: GraphicsShot(in); break;
      case 3: TextShot(in); break;
    }
  } catch (const ExitCalled& e) {
    FuzzFail(kTarget, "the process ended with exit code " + std::to_string(e.code));
  }
  return 0;
}
