// The BGI mode: StartGraphics reads the driver file as the run-time library would, then a
// BGI-style layer of our own opens the mode and draws on the graphics screen's framebuffer.
#include "machine/bgi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "machine/bios.h"
#include "machine/dac.h"
#include "machine/font8x8.h"
#include "machine/graphics_driver.h"
#include "machine/graphics_screen.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/raster.h"

namespace {

constexpr char kDriverName[] = "SVGA256";
constexpr int kUserDriversMax = 10;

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

// What the last opening did, for the error of a drawing service while no mode is open.
enum class Opening : uint8_t { kNever, kOpened, kFailed };
Opening LastOpening = Opening::kNever;
int Result = kGrOk;
int AspectX = 1, AspectY = 1;

[[noreturn]] void NotInitialised() {
  const char* when = LastOpening == Opening::kFailed
                         ? _("graphics error: a drawing service after the graphics mode failed to open (the line "
                             "above says why)")
                     : LastOpening == Opening::kOpened
                         ? _("graphics error: a drawing service after the graphics mode was closed")
                         : _("graphics error: a drawing service before the graphics mode was opened with ~(1)(1)");
  StatementError(kExitGraphicsError, "BGI Error: Graphics not initialized (use InitGraph)", when);
}

void RequireMode() {
  if (!GraphicsModeOpen()) NotInitialised();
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
      RunTimeError(
          RunError::FileNotFound,
          place.empty()
              ? Format(_("%s is not in the current directory; 'zirko --write-driver' writes it here"), kDriverFile)
              : Format(_("%s is not in the current directory; the shipped driver is %s; 'zirko "
                         "--write-driver' writes it here"),
                       kDriverFile, place.c_str()));
    }
    if (e == EMFILE || e == ENFILE) RunTimeError(RunError::TooManyOpenFiles, kDriverFile);
    RunTimeError(RunError::AccessDenied, std::string(kDriverFile) + ": " + std::strerror(e));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || ReadOnlyMode(st.st_mode)) {
    close(fd);
    RunTimeError(RunError::AccessDenied, Format(_("%s is read-only"), kDriverFile));
  }
  size_t size = size_t(st.st_size) & 0xFFFF;  // the block's size is a 16-bit word
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    close(fd);
    RunTimeError(RunError::OutOfMemory, _("no room for the driver file"));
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
  if (got < size) RunTimeError(RunError::ReadFailed, Format(_("%s cannot be read in full"), kDriverFile));
}

// The opening failed inside the layer: recorded for GraphResult, told to people on stderr.
void Fail(int code, const std::string& why) {
  Result = code;
  LastOpening = Opening::kFailed;
  CloseGraph();
  Diagnostic(Format(_("%s; the graphics mode did not open"), why.c_str()));
}

void EnterMode(const DriverMode& mode) {
  LastOpening = Opening::kOpened;
  Result = kGrOk;
  AspectX = mode.aspectX;
  AspectY = mode.aspectY;
  State = DrawState{};
  State.colour = uint8_t(mode.colours - 1);
  State.fillColour = State.colour;
  OpenBgiScreen();
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

}  // namespace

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
      return Fail(kGrNotDetected, _("no installed graphics driver detects a mode"));
    }
    driver = kFirstUserDriver + found;
  }
  int index = driver - kFirstUserDriver;
  if (index < 0 || index >= UserDriverCount)
    return Fail(kGrInvalidDriver, Format(_("no graphics driver %d has been installed"), driver));
  const std::string& name = UserDrivers[index].name;
  std::string file = path;
  if (!file.empty() && file.back() != '/') file += '/';
  file += name + ".BGI";
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(kGrFileNotFound, Format(_("%s cannot be read"), file.c_str()));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DriverInfo info;
  std::string why;
  if (!ParseDriverFile(bytes, info, &why)) return Fail(kGrInvalidDriver, file + ": " + why);
  if (!SameName(info.name, name))
    return Fail(kGrInvalidDriver,
                Format(_("%s: it holds the driver %s, not %s"), file.c_str(), info.name.c_str(), name.c_str()));
  const DriverMode* m = FindDriverMode(info, mode);
  if (!m) return Fail(kGrInvalidMode, Format(_("%s: it has no mode %d"), file.c_str(), mode));
  // The framebuffer is one size; a mode of another size or depth cannot be shown.
  if (m->width != kGfxWidth || m->height != kGfxHeight || m->colours != 256)
    return Fail(kGrInvalidMode, Format(_("%s: its mode %d is %dx%d with %d colours, where %dx%d with 256 is needed"),
                                       file.c_str(), mode, m->width, m->height, m->colours, kGfxWidth, kGfxHeight));
  EnterMode(*m);
}

void StartGraphics() {
  InstallUserDriver(kDriverName, DetectSvga);
  ReadDriverBlock();
  int driver = 0, mode = 0;
  InitGraph(driver, mode, "");
}

void CloseGraph() {
  if (GraphicsModeOpen()) LeaveGraphicsScreens();
}

int GraphResult() { return std::exchange(Result, kGrOk); }
bool GraphicsModeOpen() { return GraphicsScreenShown() == GraphicsScreen::kBgi; }

void PutPixel(int x, int y, int colour) {
  RequireMode();
  if (unsigned(x) < unsigned(kGfxWidth) && unsigned(y) < unsigned(kGfxHeight))
    BgiPixels()[y * kGfxWidth + x] = uint8_t(colour);
  GraphicsScreenChanged();
}

int GetPixel(int x, int y) {
  RequireMode();
  if (unsigned(x) >= unsigned(kGfxWidth) || unsigned(y) >= unsigned(kGfxHeight)) return 0;
  return BgiPixels()[y * kGfxWidth + x];
}

void SetColor(int colour) {
  RequireMode();
  State.colour = uint8_t(colour);
}

void Line(int x1, int y1, int x2, int y2) {
  RequireMode();
  RasterLine(BgiPixels(), x1, y1, x2, y2, State.colour);
  GraphicsScreenChanged();
}

void Circle(int x, int y, uint16_t radius) {
  RequireMode();
  int64_t ry = (int64_t(radius) * AspectX + AspectY / 2) / AspectY;
  if (ry == radius)
    RasterCircle(BgiPixels(), x, y, radius, State.colour);
  else if (ry == 0)  // flattened to a line, where the midpoint steps have nothing to do
    RasterFillRect(BgiPixels(), x - radius, y, x + radius, y, State.colour);
  else
    RasterEllipse(BgiPixels(), x, y, radius, ry, State.colour);
  GraphicsScreenChanged();
}

void SetRGBPalette(int colour, int red, int green, int blue) {
  RequireMode();
  uint8_t* entry = Palette[uint8_t(colour)];
  entry[0] = uint8_t(red & 63);
  entry[1] = uint8_t(green & 63);
  entry[2] = uint8_t(blue & 63);
  GraphicsScreenChanged();
}

void ClearDevice() {
  RequireMode();
  // The layer has no current-position operations, so the position (0, 0) needs no keeping.
  std::memset(BgiPixels(), State.background, kGfxWidth * kGfxHeight);
  GraphicsScreenChanged();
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

void FloodFill(int x, int y, int border) {
  RequireMode();
  RasterFloodFill(BgiPixels(), x, y, uint8_t(border), State.fillPattern == 0 ? State.background : State.fillColour);
  GraphicsScreenChanged();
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
          RasterFillRect(BgiPixels(), left + col * n, y + row * n, left + col * n + n - 1, y + row * n + n - 1,
                         State.colour);
  }
  GraphicsScreenChanged();
}

void ResetBgi() {
  UserDriverCount = 0;
  State = DrawState{};
  LastOpening = Opening::kNever;
  Result = kGrOk;
  AspectX = AspectY = 1;
}
