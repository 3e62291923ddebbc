#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "machine/process.h"

namespace {

// libpng reports through longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

class ScreenshotWriter : public GraphicsDisplay {
 public:
  explicit ScreenshotWriter(std::string path) : path_(std::move(path)) {}
  void ModeOpened() override { opened_ = true; }
  void ProcessEnds() override {
    std::string error;
    if (opened_ && !WriteGraphicsScreenshot(path_, error))
      OutputFileFailed("cannot write the screenshot '" + path_ + "': " + error);
  }

 private:
  std::string path_;
  bool opened_ = false;
};

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    error = "out of memory";
    return false;
  }
  // Nothing below holds a resource that the jump back would leak: rows point into rgb.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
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

std::unique_ptr<GraphicsDisplay> MakeScreenshotWriter(const std::string& path) {
  return std::make_unique<ScreenshotWriter>(path);
}
