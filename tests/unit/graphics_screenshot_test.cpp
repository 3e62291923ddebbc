// --screenshot through the real binary: the PNG it writes at the end, whichever way the
// program ends, against the same scene drawn here through the layer, or the text screen
// the same program gives without its graphics.
#include <sys/wait.h>

#include <array>
#include <cstdlib>

#include "graphics_fixture.h"

namespace {

// The scene's statements, and as a program.
const std::string kDrawing =
    "~(1)(1)\r\n"
    "~(3)(0,0,639,479,4)\r\n"
    "~(4)(320,240,100,2)\r\n"
    "~(17)(320,200,14,2)\r\n"
    "~(14)(2,10,63,20)\r\n"
    "$(10)('ZIRKO',0)\r\n"
    "~(18)(15,3,10,400,10)\r\n";
const std::string kScene = "PROGRAM\r\n" + kDrawing;

void DrawScene() {
  StartGraphics();
  DrawTestScene();
}

using GraphicsScreenshot = GraphicsTest;

// Runs the program with --headless --screenshot=shot.png; its exit code.
int RunZirko(const std::string& source) {
  std::ofstream("scene.zk", std::ios::binary) << source;
  std::filesystem::remove("shot.png");
  std::string cmd =
      std::string(ZIRKO_BINARY) + " --no-wait --headless --screenshot=shot.png scene.zk </dev/null >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// shot.png read back: its size and 8-bit RGB rows.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
Png Shot() {
  Png png;
  EXPECT_TRUE(ReadPng("shot.png", png.width, png.height, png.rgb));
  return png;
}

// A graphics mode open at the end: the graphics screen, whichever way the program ends.
TEST_F(GraphicsScreenshot, WrittenOnEveryWayOutAsTheLayerDrewIt) {
  DrawScene();
  std::vector<uint8_t> want(kGfxWidth * kGfxHeight * 3);
  RenderGraphicsRgb(want.data());
  CloseGraph();

  const std::pair<std::string, int> endings[] = {
      {"", 0},                   // the end of the program
      {"$(40)(7,0/)\r\n", 200},  // a run-time error
  };
  for (const auto& [ending, code] : endings) {
    EXPECT_EQ(RunZirko(kScene + ending), code) << ending;
    Png got = Shot();
    ASSERT_EQ(got.width, kGfxWidth);
    ASSERT_EQ(got.height, kGfxHeight);
    EXPECT_TRUE(got.rgb == want) << ending;
  }
}

// A program back in the text mode at the end: the text screen as it stands, the same as
// the program without its graphics gives, after either mode.
TEST_F(GraphicsScreenshot, BackInTheTextModeIsTheTextScreen) {
  const std::string mode3 = "$(300)(0,3,0,0,0,0,0,0,0,0,0,0,0)\r\n~(9)(16,300)\r\n";  // INT 10h 00h, AL = 3
  const struct {
    const char* what;
    std::string graphics, ending;
    int code;
  } cases[] = {
      {"the mode closed", kDrawing + "~(1)(0)\r\n", "[after]\r\n", 0},
      {"a graphics error after closing", kDrawing + "~(1)(0)\r\n", "~(17)(0,0,1,2)\r\n", 1},
      {"mode 13h left through the BIOS",
       "$(300)(0,19,0,0,0,0,0,0,0,0,0,0,0)\r\n~(9)(16,300)\r\n$(300)(12,40,0,0,1,63,0,199,0,0,0,0,0)\r\n"
       "~(9)(16,300)\r\n",
       mode3 + "[after]\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string start = "PROGRAM\r\n[before]\r\n";
    EXPECT_EQ(RunZirko(start + c.ending), c.code);
    Png want = Shot();
    EXPECT_EQ(RunZirko(start + c.graphics + c.ending), c.code);
    Png got = Shot();
    ASSERT_EQ(got.width, 720);
    ASSERT_EQ(got.height, 400);
    EXPECT_TRUE(got.rgb == want.rgb);
  }
}

// A program that never opens the graphics mode: its text screen as the VGA draws it, with
// what it did to the DAC.
TEST_F(GraphicsScreenshot, TextScreenAsTheVgaDrawsIt) {
  EXPECT_EQ(RunZirko("PROGRAM\r\n"
                     "~(16)()\r\n"
                     "~(7)(~H3C8,62)\r\n"  // colour 14 (DAC entry 62) made red
                     "~(7)(~H3C9,63)\r\n"
                     "~(7)(~H3C9,0)\r\n"
                     "~(7)(~H3C9,0)\r\n"
                     "~(20)(11,1,1,1,201)\r\n"  // a double corner and line in light cyan
                     "~(20)(11,1,2,1,205)\r\n"
                     "~(20)(14,1,1,2,134)\r\n"),  // a Cyrillic letter in colour 14
            0);
  int w = 0, h = 0;
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadPng("shot.png", w, h, got));
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 400);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &got[3 * (size_t(y) * 720 + x)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> cyan{85, 255, 255}, black{0, 0, 0}, red{255, 0, 0};
  EXPECT_EQ(pixel(2, 6), cyan);  // the corner's upper line
  EXPECT_EQ(pixel(8, 6), cyan);  // through its ninth column
  EXPECT_EQ(pixel(9, 6), cyan);  // into the line beside it
  EXPECT_EQ(pixel(8, 7), black);
  EXPECT_EQ(pixel(0, 18), red);  // Ж's top left
  EXPECT_EQ(pixel(2, 18), black);
}

// Mode 13h set through the BIOS: bytes moved into A000:0000 and a pixel put by INT 10h 0Ch,
// coloured by the default palette and the DAC; the screenshot is the 320x200 screen.
TEST_F(GraphicsScreenshot, Mode13hIsWrittenAt320x200WithTheDacApplied) {
  const std::string scene =
      "PROGRAM\r\n"
      "$(300)(0,19,0,0,0,0,0,0,0,0,0,0,0)\r\n"  // INT 10h 00h, AL = 13h
      "~(9)(16,300)\r\n"
      "$(700)(7937)\r\n"  // the bytes 01h 1Fh
      "M(40960,321,0S,1400,2)\r\n"
      "$(300)(12,40,0,0,1,63,0,199,0,0,0,0,0)\r\n"  // 0Ch: colour 40 at 319,199
      "~(9)(16,300)\r\n"
      "~(7)(968,1)\r\n~(7)(969,63)\r\n~(7)(969,32)\r\n~(7)(969,0)\r\n";  // DAC entry 1
  EXPECT_EQ(RunZirko(scene), 0);
  int w = 0, h = 0;
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadPng("shot.png", w, h, got));
  ASSERT_EQ(w, kVgaWidth);
  ASSERT_EQ(h, kVgaHeight);
  auto at = [&](int x, int y) {
    const uint8_t* p = &got[3 * size_t(y * kVgaWidth + x)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(at(1, 1), (std::vector<int>{255, 130, 0})) << "entry 1 from the DAC";
  EXPECT_EQ(at(2, 1), (std::vector<int>{255, 255, 255})) << "entry 31 of the default palette";
  EXPECT_EQ(at(319, 199), (std::vector<int>{255, 0, 0})) << "entry 40 of the default palette";
}

}  // namespace
