// Shared set-up of the graphics tests: a fresh working directory holding the driver file,
// fatal paths turned into exceptions, and the screen read back as a pixel set. No display is
// attached: the graphics are drawn in memory only, as with --headless.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exit_trap.h"
#include "interp/data_cells.h"
#include "machine/bgi.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/graphics_driver.h"
#include "machine/graphics_screen.h"
#include "machine/process.h"
#include "process_reset.h"
#include "session.h"

// Reads a PNG back with libpng: its size and 8-bit RGB rows.
// One scene with every kind of drawing, for the tests that compare whole screens. The same
// statements stand as a program in the screenshot test.
inline void DrawTestScene() {
  SetColor(4);
  Line(0, 0, 639, 479);
  SetColor(2);
  Circle(320, 240, 100);
  SetFillStyle(1, 14);
  FloodFill(320, 200, 2);
  SetRGBPalette(2, 10, 63, 20);
  SetTextStyle(0, 0, 3);
  SetColor(15);
  OutTextXY(10, 400, "ZIRKO");
}

inline bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  w = int(image.width);
  h = int(image.height);
  rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

using PixelSet = std::set<std::pair<int, int>>;

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    ConsoleClear();
    SourceName = "test.zk";
    home_ = std::filesystem::current_path();
    char pattern[] = "/tmp/zirko-graphics-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::current_path(dir_);
    WriteDriver(DriverFileImage());
  }
  void TearDown() override {
    ResetProcessState();
    GraphResult();
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

  static void WriteDriver(const std::string& bytes) {
    std::ofstream("SVGA256.BGI", std::ios::binary | std::ios::trunc) << bytes;
  }

  // Opens the mode and clears the screen to colour 0.
  static void Open() {
    StartGraphics();
    ASSERT_TRUE(GraphicsModeOpen());
  }

  // Every pixel that is not colour 0.
  static PixelSet Drawn() {
    PixelSet s;
    for (int y = 0; y < kGfxHeight; ++y)
      for (int x = 0; x < kGfxWidth; ++x)
        if (GetPixel(x, y) != 0) s.insert({x, y});
    return s;
  }

  static std::string ConsoleText() {
    std::string s;
    for (int r = 0; r < kScreenRows; ++r) {
      std::string row;
      for (int c = 0; c < kScreenCols; ++c) row += char(ScreenChar(r, c));
      while (!row.empty() && row.back() == ' ') row.pop_back();
      s += row + "\n";
    }
    return s;
  }

  std::filesystem::path home_, dir_;
  TrapExit trap_;
};
