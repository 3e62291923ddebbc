/*
 * Builds and parses the bytes of a driver file: a fixed header, one record of six 16-bit numbers
 * for each mode, and a checksum over everything before it, low bytes first. Both directions rely
 * on the same size constants and Put/Get helpers, so a change of layout must be made on both
 * sides. Parsing settles the length and the checksum before it reads the name and the modes.
 */
#include "machine/graphics_driver.h"
#include "machine/messages.h"

#include <utility>

namespace {

constexpr char kMagic[8] = {'Z', 'I', 'R', 'K', 'O', 'B', 'G', 'I'};
constexpr int kVersion = 1;
// Magic, version, name and mode count: 8 + 2 + 8 + 2 = 20 bytes, which puts the version at 8, the
// name at 10 and the count at 18.
constexpr size_t kHeaderSize = 8 + 2 + kDriverNameSize + 2;
constexpr size_t kModeSize = 12;
constexpr size_t kChecksumSize = 4;

void Put16(std::string& out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, int(v & 0xFFFF));
  Put16(out, int(v >> 16));
}
// The casts keep bytes from 80h up from being sign-extended where char is signed, so the result is
// 0 to 65535. The caller makes sure that at + 1 lies inside s.
int Get16(std::string_view s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }
uint32_t Get32(std::string_view s, size_t at) { return uint32_t(Get16(s, at)) | uint32_t(Get16(s, at + 2)) << 16; }

// FNV-1a: catches a truncated or damaged file without any table.
uint32_t Checksum(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

}  // namespace

std::string BuildDriverFile(const DriverInfo& info) {
  std::string out(kMagic, sizeof kMagic);
  Put16(out, kVersion);
  std::string name = info.name.substr(0, kDriverNameSize);
  // Exactly 8 bytes keep the count at its fixed offset; a name that fills them has no NUL.
  name.resize(kDriverNameSize, '\0');
  out += name;
  Put16(out, info.modeCount);
  for (int i = 0; i < info.modeCount; ++i) {
    const DriverMode& m = info.modes[i];
    for (int v : {m.number, m.width, m.height, m.colours, m.aspectX, m.aspectY}) Put16(out, v);
  }
  // The checksum is computed before Put32 appends, so it doesn't cover itself.
  Put32(out, Checksum(out));
  return out;
}

std::string DriverFileImage() {
  DriverInfo info;
  info.name = "SVGA256";
  info.modeCount = 1;
  info.modes[0] = DriverMode{2, 640, 480, 256, 1, 1};  // square pixels
  return BuildDriverFile(info);
}

bool ParseDriverFile(std::string_view bytes, DriverInfo& info, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  // substr clamps, so input shorter than the magic just compares unequal.
  if (bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
    return refuse(_("not a driver file of this interpreter (it does not start with ZIRKOBGI)"));
  if (bytes.size() < kHeaderSize + kChecksumSize)
    return refuse(Format(_("%zu bytes, too few for a driver file (cut short)"), bytes.size()));
  if (int version = Get16(bytes, 8); version != kVersion)
    return refuse(Format(_("driver format version %d, where %d is known"), version, kVersion));
  int count = Get16(bytes, kHeaderSize - 2);
  if (count < 1 || count > kDriverModesMax)
    return refuse(Format(_("%d modes, where 1 to %d can be"), count, kDriverModesMax));
  size_t body = kHeaderSize + kModeSize * size_t(count);
  // Must match exactly, so trailing bytes are refused too: one mode takes 20 + 12 + 4 = 36.
  if (bytes.size() != body + kChecksumSize)
    return refuse(
        Format(TranslatedPlural("%zu bytes, where a driver file of %d mode has %zu (cut short or damaged)",
                                "%zu bytes, where a driver file of %d modes has %zu (cut short or damaged)", count),
               bytes.size(), count, body + kChecksumSize));
  if (Get32(bytes, body) != Checksum(bytes.substr(0, body))) return refuse(_("its checksum does not match (damaged)"));

  std::string_view name = bytes.substr(10, kDriverNameSize);
  name = name.substr(0, name.find('\0'));
  if (name.empty()) return refuse(_("it names no driver"));
  // Refusals up to here leave info untouched; a bad mode below is found after the name and count
  // are set, so info counts only when true is returned.
  info.name = std::string(name);
  info.modeCount = count;
  for (int i = 0; i < count; ++i) {
    size_t at = kHeaderSize + kModeSize * size_t(i);
    DriverMode m{Get16(bytes, at),     Get16(bytes, at + 2), Get16(bytes, at + 4),
                 Get16(bytes, at + 6), Get16(bytes, at + 8), Get16(bytes, at + 10)};
    if (m.width < 1 || m.height < 1 || m.colours < 2 || m.colours > 256 || m.aspectX < 1 || m.aspectY < 1)
      return refuse(Format(_("its mode %d has a size, colour count or aspect that cannot be"), m.number));
    info.modes[i] = m;
  }
  return true;
}

// The first of duplicate numbers wins. The pointer leads into info and lasts no longer than it.
const DriverMode* FindDriverMode(const DriverInfo& info, int number) {
  for (int i = 0; i < info.modeCount; ++i)
    if (info.modes[i].number == number) return &info.modes[i];
  return nullptr;
}
