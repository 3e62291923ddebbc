// The graphics mode: StartGraphics reads the driver file as the run-time library would,
// then a BGI-style layer of our own opens the mode over an indexed framebuffer. Colours
// resolve through the palette only when the screen is shown or saved, so palette changes
// recolour what is already drawn.
#include "machine/graphics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "machine/bios.h"
#include "machine/console.h"
#include "machine/font8x8.h"
#include "machine/graphics_driver.h"
#include "machine/process.h"
#include "machine/real_memory.h"

uint8_t Palette[256][3];

namespace {

constexpr char kDriverName[] = "SVGA256";
constexpr char kDriverFile[] = "SVGA256.BGI";
constexpr int kUserDriversMax = 10;
constexpr int kPresentMs = 16;  // at most 60 frames a second
constexpr int kPollMs = 4;      // window events looked at this often while a program computes

struct UserDriver {
  std::string name;
  int (*detect)() = nullptr;
};
UserDriver UserDrivers[kUserDriversMax];
int UserDriverCount = 0;

struct DrawState {
  uint8_t colour = 255;
  uint8_t background = 0;
  int fillPattern = 1;  // 0 empty (background colour), 1 solid
  uint8_t fillColour = 255;
  int font = 0;
  int direction = 0;
  int size = 1;
};
DrawState State;

// The 64 colours of the EGA: bits 0-2 blue, green, red at 2/3, bits 3-5 the same at 1/3.
void FillTextPalette() {
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 3; ++k) {
      int bit = 2 - k;
      Palette[i][k] = uint8_t((i >> bit & 1) * 42 + (i >> (bit + 3) & 1) * 21);
    }
  std::memset(Palette[64], 0, (256 - 64) * 3);
}

uint8_t Frame[kGfxWidth * kGfxHeight];
uint8_t ClosedPalette[256][3];  // the palette when the screen closed, for the screenshot
bool ModeOpen = false;          // the BGI mode
bool Vga13 = false;             // mode 13h
bool LastVga13 = false;         // the screen shown last was mode 13h's
uint8_t* const Vga13Frame = RealMemory + kVideoGraphics;
static_assert(kVideoGraphicsBytes == kVgaWidth * kVgaHeight);
bool EverOpened = false;
int Result = kGrOk;
bool OpeningFailed = false;  // the last opening failed inside the layer
int AspectX = 1, AspectY = 1;

std::vector<std::unique_ptr<GraphicsDisplay>> Displays;
uint64_t Changes = 0;    // moves on with every change of the pixels or the palette
uint64_t Presented = 0;  // Changes when the displays last presented the screen
int64_t LastPresent = 0;
int64_t LastPoll = 0;

[[noreturn]] void NotInitialised() {
  const char* when = OpeningFailed ? "after the graphics mode failed to open (the line above says why)"
                     : EverOpened  ? "after the graphics mode was closed"
                                   : "before the graphics mode was opened with ~(1)(1)";
  StatementError(kExitGraphicsError, "BGI Error: Graphics not initialized (use InitGraph)",
                 std::string("graphics error: a drawing service ") + when);
}

void RequireMode() {
  if (!ModeOpen) NotInitialised();
}

inline void Plot(int x, int y, uint8_t c) {
  if (unsigned(x) < unsigned(kGfxWidth) && unsigned(y) < unsigned(kGfxHeight)) Frame[y * kGfxWidth + x] = c;
}

// Inclusive corners; clipped to the screen.
void FillRect(int x0, int y0, int x1, int y1, uint8_t c) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 >= kGfxWidth) x1 = kGfxWidth - 1;
  if (y1 >= kGfxHeight) y1 = kGfxHeight - 1;
  if (x0 > x1) return;
  for (int y = y0; y <= y1; ++y) std::memset(Frame + y * kGfxWidth + x0, c, size_t(x1 - x0 + 1));
}

// The installed driver lies at the same place relative to the binary wherever the
// installation was put; a binary run from its build directory has the source tree's.
std::string ShippedDriverPlace() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  const fs::path places[] = {
      error ? fs::path() : (exe.parent_path() / ZIRKO_DATADIR_FROM_BINDIR / kDriverFile).lexically_normal(),
      fs::path(ZIRKO_SOURCE_DATADIR) / kDriverFile};
  for (const fs::path& path : places)
    if (!path.empty() && access(path.c_str(), R_OK) == 0) return path;
  return {};
}

// Before the layer loads the driver, the opening reads the file itself: opened for reading
// and writing and read whole into a block of its size, each step tested as every file
// operation is. The file is closed and the block released at once, since nothing uses them;
// so no number of openings runs out of files or memory.
void ReadDriverBlock() {
  int fd = open(kDriverFile, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) {
      std::string place = ShippedDriverPlace();
      std::string why = std::string(kDriverFile) + " is not in the current directory; ";
      if (!place.empty()) why += "the shipped driver is " + place + "; ";
      RunTimeError(RunError::FileNotFound, why + "'zirko --write-driver' writes it here");
    }
    if (e == EMFILE || e == ENFILE) RunTimeError(RunError::TooManyOpenFiles, kDriverFile);
    RunTimeError(RunError::AccessDenied, std::string(kDriverFile) + ": " + std::strerror(e));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || ReadOnlyMode(st.st_mode)) {
    close(fd);
    RunTimeError(RunError::AccessDenied, std::string(kDriverFile) + " is read-only");
  }
  size_t size = size_t(st.st_size) & 0xFFFF;  // the block's size is a 16-bit word
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    close(fd);
    RunTimeError(RunError::OutOfMemory, "no room for the driver file");
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, static_cast<char*>(block) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  std::free(block);
  close(fd);
  if (got < size) RunTimeError(RunError::ReadFailed, std::string(kDriverFile) + " cannot be read in full");
}

void NoteChange() { ++Changes; }

bool ScreenShown() { return ModeOpen || Vga13; }

void OnServiceEvents() {
  if (!ScreenShown() || Displays.empty()) return;
  int64_t now = MonotonicMs();
  if (now - LastPoll >= kPollMs) {
    LastPoll = now;
    for (auto& d : Displays) d->Poll();
  }
  if (Changes != Presented && now - LastPresent >= kPresentMs) PresentGraphics();
}

void OnProcessEnd() {
  for (auto& d : Displays) d->ProcessEnds();
}

// The mode is gone: a window closes, the screen stays in memory for the screenshot.
void LeaveMode() {
  ModeOpen = Vga13 = false;
  std::memcpy(ClosedPalette, Palette, sizeof Palette);
  SetTextPalette();
  for (auto& d : Displays) d->ModeClosed();
}

// The mode just entered is told to the displays and shown.
void ShowOpenedMode() {
  for (auto& d : Displays) d->ModeOpened();
  NoteChange();
  PresentGraphics();
}

// The opening failed inside the layer: recorded for GraphResult, told to people on stderr.
void Fail(int code, const std::string& why) {
  Result = code;
  OpeningFailed = true;
  if (ModeOpen) LeaveMode();
  Diagnostic(why + "; the graphics mode did not open");
}

void EnterMode(const DriverMode& mode) {
  if (Vga13) LeaveMode();
  ModeOpen = true;
  LastVga13 = false;
  EverOpened = true;
  Result = kGrOk;
  OpeningFailed = false;
  AspectX = mode.aspectX;
  AspectY = mode.aspectY;
  ResetPalette();
  std::memset(Frame, 0, sizeof Frame);
  State = DrawState{};
  State.colour = uint8_t(mode.colours - 1);
  State.fillColour = State.colour;
  ShowOpenedMode();
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

void PlotCircle(int cx, int cy, int r, uint8_t c) {
  int x = r, y = 0, d = 1 - r;
  while (x >= y) {
    Plot(cx + x, cy + y, c), Plot(cx - x, cy + y, c), Plot(cx + x, cy - y, c), Plot(cx - x, cy - y, c);
    Plot(cx + y, cy + x, c), Plot(cx - y, cy + x, c), Plot(cx + y, cy - x, c), Plot(cx - y, cy - x, c);
    ++y;
    if (d < 0) {
      d += 2 * y + 1;
    } else {
      --x;
      d += 2 * (y - x) + 1;
    }
  }
}

// Midpoint ellipse with the decision terms scaled by 4 to stay integral; 128 bits because
// the squared radii of a 16-bit radius multiply past 64.
void PlotEllipse(int cx, int cy, int64_t rx, int64_t ry, uint8_t c) {
  auto plot4 = [&](int64_t x, int64_t y) {
    Plot(int(cx + x), int(cy + y), c), Plot(int(cx - x), int(cy + y), c);
    Plot(int(cx + x), int(cy - y), c), Plot(int(cx - x), int(cy - y), c);
  };
  using Big = __int128;
  Big rx2 = Big(rx) * rx, ry2 = Big(ry) * ry;
  int64_t x = 0, y = ry;
  Big dx = 0, dy = 2 * rx2 * y;
  Big d = 4 * ry2 - 4 * rx2 * ry + rx2;
  while (dx < dy) {
    plot4(x, y);
    ++x;
    dx += 2 * ry2;
    if (d < 0) {
      d += 4 * (dx + ry2);
    } else {
      --y;
      dy -= 2 * rx2;
      d += 4 * (dx - dy + ry2);
    }
  }
  d = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
  while (y >= 0) {
    plot4(x, y);
    --y;
    dy -= 2 * rx2;
    if (d > 0) {
      d += 4 * (rx2 - dy);
    } else {
      ++x;
      dx += 2 * ry2;
      d += 4 * (dx - dy + rx2);
    }
  }
}

// The pixels the running fill has painted; clear again when it returns.
uint8_t Painted[kGfxWidth * kGfxHeight];

}  // namespace

void PaletteChanged() { NoteChange(); }

void SetTextPalette() {
  FillTextPalette();
  NoteChange();
}

void ResetPalette() {
  // 0-15: the 16 text colours; 6 is brown rather than dark yellow.
  for (int i = 0; i < 16; ++i) {
    int bright = (i & 8) ? 21 : 0;
    Palette[i][0] = uint8_t(((i & 4) ? 42 : 0) + bright);
    Palette[i][1] = uint8_t(((i & 2) ? 42 : 0) + bright);
    Palette[i][2] = uint8_t(((i & 1) ? 42 : 0) + bright);
  }
  Palette[6][1] = 21;
  // 16-31: a grey ramp.
  static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) Palette[16 + i][0] = Palette[16 + i][1] = Palette[16 + i][2] = kGreys[i];
  // 32-247: nine ramps of 24 hues (blue, magenta, red, yellow, green, cyan and back), for
  // three brightnesses at three saturations; each row holds the five levels a ramp uses.
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  for (int ramp = 0; ramp < 9; ++ramp) {
    const uint8_t* v = kLevels[ramp];
    for (int hue = 0; hue < 24; ++hue) {
      int k = hue % 4;
      uint8_t lo = v[0], hi = v[4], up = v[k], down = v[4 - k];
      uint8_t rgb[6][3] = {{up, lo, hi}, {hi, lo, down}, {hi, up, lo}, {down, hi, lo}, {lo, hi, up}, {lo, down, hi}};
      std::memcpy(Palette[32 + ramp * 24 + hue], rgb[hue / 4], 3);
    }
  }
  // 248-255: black.
  std::memset(Palette[248], 0, 8 * 3);
  NoteChange();
}

int DetectSvga() { return 2; }

int InstallUserDriver(const std::string& name, int (*detect)()) {
  for (int i = 0; i < UserDriverCount; ++i)
    if (SameName(UserDrivers[i].name, name)) {
      UserDrivers[i].detect = detect;
      return kFirstUserDriver + i;
    }
  if (UserDriverCount == kUserDriversMax) {
    Result = kGrError;
    return kGrError;
  }
  UserDrivers[UserDriverCount] = UserDriver{name, detect};
  return kFirstUserDriver + UserDriverCount++;
}

void InitGraph(int& driver, int& mode, const std::string& path) {
  if (driver == 0) {
    int found = -1;
    for (int i = 0; i < UserDriverCount && found < 0; ++i) {
      int m = UserDrivers[i].detect ? UserDrivers[i].detect() : -1;
      if (m >= 0) {
        found = i;
        mode = m;
      }
    }
    if (found < 0) {
      driver = kGrNotDetected;
      return Fail(kGrNotDetected, "no installed graphics driver detects a mode");
    }
    driver = kFirstUserDriver + found;
  }
  int index = driver - kFirstUserDriver;
  if (index < 0 || index >= UserDriverCount)
    return Fail(kGrInvalidDriver, "no graphics driver " + std::to_string(driver) + " has been installed");
  const std::string& name = UserDrivers[index].name;
  std::string file = path;
  if (!file.empty() && file.back() != '/') file += '/';
  file += name + ".BGI";
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(kGrFileNotFound, file + " cannot be read");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DriverInfo info;
  std::string why;
  if (!ParseDriverFile(bytes, info, &why)) return Fail(kGrInvalidDriver, file + ": " + why);
  if (!SameName(info.name, name))
    return Fail(kGrInvalidDriver, file + ": it holds the driver " + info.name + ", not " + name);
  const DriverMode* m = FindDriverMode(info, mode);
  if (!m) return Fail(kGrInvalidMode, file + ": it has no mode " + std::to_string(mode));
  // The framebuffer is one size; a mode of another size or depth cannot be shown.
  if (m->width != kGfxWidth || m->height != kGfxHeight || m->colours != 256)
    return Fail(kGrInvalidMode, file + ": its mode " + std::to_string(mode) + " is " + std::to_string(m->width) + "x" +
                                    std::to_string(m->height) + " with " + std::to_string(m->colours) +
                                    " colours, where " + std::to_string(kGfxWidth) + "x" + std::to_string(kGfxHeight) +
                                    " with 256 is needed");
  EnterMode(*m);
}

void StartGraphics() {
  InstallUserDriver(kDriverName, DetectSvga);
  ReadDriverBlock();
  int driver = 0, mode = 0;
  InitGraph(driver, mode, "");
}

void CloseGraph() {
  if (ModeOpen) LeaveMode();
}

int GraphResult() { return std::exchange(Result, kGrOk); }
bool GraphicsModeOpen() { return ModeOpen; }

void PutPixel(int x, int y, int colour) {
  RequireMode();
  Plot(x, y, uint8_t(colour));
  NoteChange();
}

int GetPixel(int x, int y) {
  RequireMode();
  if (unsigned(x) >= unsigned(kGfxWidth) || unsigned(y) >= unsigned(kGfxHeight)) return 0;
  return Frame[y * kGfxWidth + x];
}

void SetColor(int colour) {
  RequireMode();
  State.colour = uint8_t(colour);
}

void Line(int x1, int y1, int x2, int y2) {
  RequireMode();
  // Always drawn the same way round, so a line and its reverse cover the same pixels.
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x1, y1, State.colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  NoteChange();
}

void Circle(int x, int y, uint16_t radius) {
  RequireMode();
  int64_t ry = (int64_t(radius) * AspectX + AspectY / 2) / AspectY;
  if (ry == radius)
    PlotCircle(x, y, radius, State.colour);
  else if (ry == 0)  // flattened to a line, where the midpoint steps have nothing to do
    FillRect(x - radius, y, x + radius, y, State.colour);
  else
    PlotEllipse(x, y, radius, ry, State.colour);
  NoteChange();
}

void SetRGBPalette(int colour, int red, int green, int blue) {
  RequireMode();
  uint8_t* entry = Palette[uint8_t(colour)];
  entry[0] = uint8_t(red & 63);
  entry[1] = uint8_t(green & 63);
  entry[2] = uint8_t(blue & 63);
  NoteChange();
}

void ClearDevice() {
  RequireMode();
  // The layer has no current-position operations, so the position (0, 0) needs no keeping.
  std::memset(Frame, State.background, sizeof Frame);
  NoteChange();
}

void SetFillStyle(int pattern, int colour) {
  RequireMode();
  if (pattern != 0 && pattern != 1) {
    Result = kGrError;  // hatched patterns are not part of this layer
    return;
  }
  State.fillPattern = pattern;
  State.fillColour = uint8_t(colour);
}

// Everything 4-connected to the seed that is not the border colour. Painted pixels are also
// marked, since a pixel of the fill colour may be one that was there before; so a fill
// colour equal to the border, or one already inside, cannot stop or mislead the scan. The
// marks are taken back span by span, so a fill costs what it paints, not the screen.
// A scanline seed fill: a segment on the stack is a stretch of a row beside a painted span,
// with the direction it was reached in; a span found in it looks on at the whole next row,
// but back only where it reaches past the stretch (the rest there is painted already).
void FloodFill(int x, int y, int border) {
  RequireMode();
  const uint8_t edge = uint8_t(border);
  const uint8_t fill = State.fillPattern == 0 ? State.background : State.fillColour;
  if (unsigned(x) >= unsigned(kGfxWidth) || unsigned(y) >= unsigned(kGfxHeight) || Frame[y * kGfxWidth + x] == edge)
    return;
  struct Span {
    int16_t y, left, right;
  };
  struct Segment {
    int16_t y, left, right, dy;
  };
  static std::vector<Segment> segments;
  static std::vector<Span> spans;  // what was painted
  auto push = [](int row, int left, int right, int dy) {
    if (unsigned(row) < unsigned(kGfxHeight))
      segments.push_back({int16_t(row), int16_t(left), int16_t(right), int16_t(dy)});
  };
  auto takes = [&](int at) { return Frame[at] != edge && (Frame[at] != fill || !Painted[at]); };
  // Paints the span of row `row` through the pixel at column `at`; returns its ends.
  auto paint = [&](int row, int at) {
    int base = row * kGfxWidth, left = at, right = at;
    while (left > 0 && takes(base + left - 1)) --left;
    while (right < kGfxWidth - 1 && takes(base + right + 1)) ++right;
    std::memset(Frame + base + left, fill, size_t(right - left + 1));
    std::memset(Painted + base + left, 1, size_t(right - left + 1));
    spans.push_back({int16_t(row), int16_t(left), int16_t(right)});
    return std::pair(left, right);
  };
  auto [left, right] = paint(y, x);
  push(y + 1, left, right, 1);
  push(y - 1, left, right, -1);
  while (!segments.empty()) {
    Segment s = segments.back();
    segments.pop_back();
    for (int px = s.left; px <= s.right; ++px) {
      if (!takes(s.y * kGfxWidth + px)) continue;
      auto [l, r] = paint(s.y, px);
      push(s.y + s.dy, l, r, s.dy);
      if (l < s.left) push(s.y - s.dy, l, s.left - 1, -s.dy);
      if (r > s.right) push(s.y - s.dy, s.right + 1, r, -s.dy);
      px = r + 1;  // r + 1 does not take
    }
  }
  for (const Span& s : spans) std::memset(Painted + s.y * kGfxWidth + s.left, 0, size_t(s.right - s.left + 1));
  spans.clear();
  NoteChange();
}

void SetTextStyle(int font, int direction, int size) {
  RequireMode();
  if (font != 0) Result = kGrFontNotFound;  // stroked fonts need files this layer does not read
  if (direction != 0) Result = kGrError;    // only horizontal text is drawn
  State.size = uint8_t(size) ? uint8_t(size) : 1;
}

void OutTextXY(int x, int y, const std::string& text) {
  RequireMode();
  int n = State.size, cell = 8 * n;
  for (size_t i = 0; i < text.size(); ++i) {
    int left = x + int(i) * cell;
    if (left >= kGfxWidth) break;
    const uint8_t* glyph = Font8x8[uint8_t(text[i])];
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[row] & (0x80 >> col))
          FillRect(left + col * n, y + row * n, left + col * n + n - 1, y + row * n + n - 1, State.colour);
  }
  NoteChange();
}

void EnterMode13(bool keep) {
  if (ScreenShown()) LeaveMode();
  Vga13 = LastVga13 = true;
  ResetPalette();
  if (!keep) std::memset(Vga13Frame, 0, 0x10000);  // the whole 64 KiB segment, as the BIOS clears it
  ShowOpenedMode();
}

bool Mode13Open() { return Vga13; }

void LeaveGraphicsScreens() {
  if (ScreenShown()) LeaveMode();
}

void VideoMemoryChanged() {
  if (Vga13) NoteChange();
}

void BiosPutPixel(int x, int y, uint8_t colour) {
  if (!ScreenShown() || unsigned(x) >= unsigned(GraphicsWidth()) || unsigned(y) >= unsigned(GraphicsHeight())) return;
  (Vga13 ? Vga13Frame : Frame)[y * GraphicsWidth() + x] = colour;
  NoteChange();
}

uint8_t BiosGetPixel(int x, int y) {
  if (!ScreenShown() || unsigned(x) >= unsigned(GraphicsWidth()) || unsigned(y) >= unsigned(GraphicsHeight())) return 0;
  return (Vga13 ? Vga13Frame : Frame)[y * GraphicsWidth() + x];
}

int GraphicsWidth() { return LastVga13 ? kVgaWidth : kGfxWidth; }
int GraphicsHeight() { return LastVga13 ? kVgaHeight : kGfxHeight; }

void RenderGraphicsRgb(uint8_t* rgb) {
  const uint8_t(*palette)[3] = ModeOpen || Vga13 ? Palette : ClosedPalette;
  uint8_t lut[256][3];
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) lut[i][k] = DacLevelTo8(palette[i][k]);
  const uint8_t* pixels = LastVga13 ? Vga13Frame : Frame;
  for (int i = 0; i < GraphicsWidth() * GraphicsHeight(); ++i) std::memcpy(rgb + 3 * i, lut[pixels[i]], 3);
}

void InstallGraphics() {
  FillTextPalette();
  AtServiceEvents(OnServiceEvents);
  AtProcessEnd(OnProcessEnd);
}

void AttachGraphicsDisplay(std::unique_ptr<GraphicsDisplay> display) { Displays.push_back(std::move(display)); }

void PresentGraphics() {
  if (!ScreenShown()) return;
  for (auto& d : Displays) d->Present();
  Presented = Changes;
  LastPresent = MonotonicMs();
}

void ResetGraphics() {
  if (ScreenShown()) LeaveMode();
  LastVga13 = false;
  Displays.clear();
  UserDriverCount = 0;
  State = DrawState{};
  std::memset(Frame, 0, sizeof Frame);
  std::memset(ClosedPalette, 0, sizeof ClosedPalette);
  FillTextPalette();
  EverOpened = false;
  Result = kGrOk;
  OpeningFailed = false;
  AspectX = AspectY = 1;
  Changes = Presented = 0;
  LastPresent = LastPoll = 0;
}

int WriteDriverFile(bool force) {
  std::string image = DriverFileImage();
  // Only a regular file is compared or replaced: a directory or a device is no driver, and
  // a link to nothing would create its target somewhere else.
  struct stat st {};
  if (lstat(kDriverFile, &st) == 0 && (stat(kDriverFile, &st) != 0 || !S_ISREG(st.st_mode))) {
    std::fprintf(stderr, "zirko: %s here is not a regular file and is kept\n", kDriverFile);
    return 1;
  }
  if (std::ifstream in{kDriverFile, std::ios::binary}) {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes == image) {
      std::printf("zirko: %s here is the shipped driver already\n", kDriverFile);
      return 0;
    }
    if (!force) {
      std::fprintf(stderr, "zirko: %s here differs from the shipped driver and is kept; --force replaces it\n",
                   kDriverFile);
      return 1;
    }
  }
  std::ofstream out(kDriverFile, std::ios::binary | std::ios::trunc);
  out.write(image.data(), std::streamsize(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "zirko: cannot write %s: %s\n", kDriverFile, std::strerror(errno));
    return 1;
  }
  std::printf("zirko: wrote %s (%zu bytes)\n", kDriverFile, image.size());
  return 0;
}
