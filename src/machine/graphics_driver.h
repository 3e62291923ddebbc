// The SVGA256.BGI driver file: a small format of our own (docs/driver-format.md) that names
// the driver and lists its modes. The graphics layer reads it when a mode is opened.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kDriverFile[] = "SVGA256.BGI";
inline constexpr int kDriverModesMax = 16;
inline constexpr size_t kDriverNameSize = 8;  // NUL-padded in the file

struct DriverMode {
  int number = 0;
  int width = 0;
  int height = 0;
  int colours = 0;
  int aspectX = 1;  // pixel width : pixel height, as aspectX : aspectY
  int aspectY = 1;
};

struct DriverInfo {
  std::string name;
  int modeCount = 0;
  DriverMode modes[kDriverModesMax];
};

// The driver file that ships with the interpreter (data/SVGA256.BGI holds the same bytes).
std::string DriverFileImage();
// The bytes of a driver file for the given driver (tests build unusual ones with it).
std::string BuildDriverFile(const DriverInfo& info);
// False when the bytes are not a driver file in our format, with the reason in *why.
bool ParseDriverFile(std::string_view bytes, DriverInfo& info, std::string* why = nullptr);
// The mode with that number, or nullptr.
const DriverMode* FindDriverMode(const DriverInfo& info, int number);
