/*
 * Turns the graphics or text screen into an 8-bit RGB PNG with a libpng opened at run time. The
 * screenshot functions render into a buffer and pass it to WritePng, which calls libpng through
 * the table from Png(). ScreenshotWriter only tracks whether a graphics mode is open, and picks
 * the screen to save when the process ends. A libpng error jumps back into WritePng with its
 * message already in the caller's string.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host/dynamic_library.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/vga_text.h"

namespace {

// libpng, opened on first use instead of linked: only screenshots need it. Each function
// is called as lib->name for png_name; png_jmpbuf, a macro, is lib->set_longjmp_fn.
// clang-format off
#define ZIRKO_PNG_FUNCTIONS(X)                                                                \
  X(create_write_struct) X(create_info_struct) X(destroy_write_struct) X(get_error_ptr)      \
  X(longjmp) X(set_longjmp_fn) X(init_io) X(set_IHDR) X(write_info) X(write_row) X(write_end)
// clang-format on

struct PngFunctions {
// Each pointer takes its type from the declaration in png.h, so calls through the table are
// type-checked; decltype does not evaluate its operand and so needs no linked libpng.
#define ZIRKO_PNG_MEMBER(name) decltype(&png_##name) name;
  ZIRKO_PNG_FUNCTIONS(ZIRKO_PNG_MEMBER)
#undef ZIRKO_PNG_MEMBER
};

constexpr const char* kPngLibrary = "libpng16.so.16";

const PngFunctions* Load() {
  // Static because its address is handed out for the rest of the process.
  static PngFunctions table;
  DynamicLibrary library(kPngLibrary);
#define ZIRKO_PNG_RESOLVE(name) library.Resolve(table.name, "png_" #name);
  ZIRKO_PNG_FUNCTIONS(ZIRKO_PNG_RESOLVE)
#undef ZIRKO_PNG_RESOLVE
  return library.Keep() ? &table : nullptr;
}

// The library, loaded on the first call; nullptr when it cannot be.
const PngFunctions* Png() {
  // Initialised once, so a failed load is remembered as nullptr and not tried again.
  static const PngFunctions* const loaded = Load();
  return loaded;
}

// libpng reports through longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
  const PngFunctions* lib = Png();
  // This is the error parameter of WritePng, given to create_write_struct as the error pointer.
  auto* error = static_cast<std::string*>(lib->get_error_ptr(png));
  *error = message;
  // An error handler must not return to libpng; the 1 makes setjmp in WritePng yield nonzero and
  // take its cleanup branch.
  lib->longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

class ScreenshotWriter : public GraphicsDisplay {
 public:
  explicit ScreenshotWriter(std::string path) : path_(std::move(path)) {}
  void ModeOpened() override { graphics_ = true; }
  void ModeClosed() override { graphics_ = false; }
  void ProcessEnds() override {
    std::string error;
    bool written = graphics_ ? WriteGraphicsScreenshot(path_, error) : WriteTextScreenshot(path_, error);
    if (!written) OutputFileFailed(Format(_("cannot write the screenshot '%s': %s"), path_.c_str(), error.c_str()));
  }

 private:
  std::string path_;
  bool graphics_ = false;  // a graphics mode is shown
};

}  // namespace

bool CanWritePng(std::string& error) {
  if (Png()) return true;
  error = Format(_("%s cannot be loaded"), (std::string("libpng (") + kPngLibrary + ")").c_str());
  return false;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error) {
  if (!CanWritePng(error)) return false;
  const PngFunctions* lib = Png();
  // Opened only once the library has loaded, since "wb" empties an existing file.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  png_structp png = lib->create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? lib->create_info_struct(png) : nullptr;
  if (!info) {
    lib->destroy_write_struct(&png, nullptr);
    std::fclose(f);
    error = _("out of memory");
    return false;
  }
  // Nothing below holds a resource that the jump back would leak: rows point into rgb.
  if (setjmp(*lib->set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    lib->destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  lib->init_io(png, f);
  lib->set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->write_info(png, info);
  // Rows are packed without padding: at width 640, row 2 starts at byte 2 * 640 * 3 = 3840. The
  // casts keep the product from overflowing int.
  for (int y = 0; y < height; ++y) lib->write_row(png, rgb + size_t(y) * size_t(width) * 3);
  lib->write_end(png, nullptr);
  lib->destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
  if (std::fclose(f) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool WriteGraphicsScreenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> rgb(size_t(GraphicsWidth()) * GraphicsHeight() * 3);
  RenderGraphicsRgb(rgb.data());
  return WritePng(path, GraphicsWidth(), GraphicsHeight(), rgb.data(), error);
}

bool WriteTextScreenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> rgb(size_t(kVgaTextWidth) * kVgaTextHeight * 3);
  RenderVgaText(rgb.data(), VgaBlink{});
  return WritePng(path, kVgaTextWidth, kVgaTextHeight, rgb.data(), error);
}

std::unique_ptr<GraphicsDisplay> MakeScreenshotWriter(const std::string& path) {
  return std::make_unique<ScreenshotWriter>(path);
}
