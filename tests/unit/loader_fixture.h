// Shared set-up for the loader tests: a fresh image, a scratch directory, a console capture.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "image/code_image.h"
#include "image/source_map.h"
#include "interp/data_cells.h"
#include "loader/source_loader.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "process_reset.h"

// Console output as runs of text, each with the colour it was written in.
struct ConsoleRun {
  int colour;
  std::string text;
  bool operator==(const ConsoleRun&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ConsoleRun& r) {
  return os << "{" << r.colour << ", \"" << Cp866ToUtf8(r.text) << "\"}";
}

class CaptureRenderer : public ConsoleRenderer {
 public:
  explicit CaptureRenderer(std::vector<ConsoleRun>& runs) : runs_(runs) {}
  void Written(uint8_t byte) override {
    if (runs_.empty() || runs_.back().colour != Screen.colour) runs_.push_back({Screen.colour, {}});
    runs_.back().text += char(byte);
  }

 private:
  std::vector<ConsoleRun>& runs_;
};

class LoaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    StartCodeImage();  // as the driver leaves the image before loading
    ConsoleAttach(std::make_unique<CaptureRenderer>(runs), nullptr);
    ConsoleSetColour(14);
    runs.clear();
    char pattern[] = "/tmp/zirko-loader-XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_FALSE(dir_.empty());
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
    ResetProcessState();
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // The stored lines, in image order.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (CodePos p = 1; p <= CodeLen; ++p) {
      if (CodeByte(p) == kLineFeed)
        lines.emplace_back();
      else
        lines.back() += char(CodeByte(p));
    }
    if (!lines.empty()) lines.erase(lines.begin());  // the driver's leading line feed
    return lines;
  }
  // Everything the console received, colours aside.
  std::string Shown() const {
    std::string all;
    for (const auto& r : runs) all += r.text;
    return all;
  }
  static std::string Cp(std::string_view utf8) { return Utf8ToCp866(utf8); }

  std::vector<ConsoleRun> runs;

 private:
  std::string dir_;
  std::filesystem::path oldDir_;
};
