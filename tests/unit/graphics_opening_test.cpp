// Opening and closing the mode through the driver file, and the errors on the way.
#include <sys/stat.h>

#include <functional>

#include "driver.h"
#include "graphics_fixture.h"

namespace {

// Puts different files, or none, at SVGA256.BGI and checks how the graphics layer reacts when a
// mode is opened, used, closed or opened again. A missing or inaccessible file ends the process
// with 2 or 5, while a readable but unsuitable one lets the opening return with its reason in
// GraphResult and no mode open, so that the next drawing call ends the process with 1. ExitCodeOf
// turns such an end into a value, -1 meaning that the call returned. The last two tests cover
// WriteDriverFile, which puts the shipped driver there.
constexpr char kBgiError[] = "BGI Error: Graphics not initialized (use InitGraph)";

using GraphicsOpening = GraphicsTest;

TEST_F(GraphicsOpening, EveryDrawingCallWithoutAModeEndsTheProcess) {
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"PutPixel", [] { PutPixel(1, 1, 1); }},
      {"GetPixel", [] { GetPixel(1, 1); }},
      {"SetColor", [] { SetColor(1); }},
      {"Line", [] { Line(0, 0, 1, 1); }},
      {"Circle", [] { Circle(5, 5, 3); }},
      {"SetRGBPalette", [] { SetRGBPalette(1, 2, 3, 4); }},
      {"ClearDevice", [] { ClearDevice(); }},
      {"SetFillStyle", [] { SetFillStyle(1, 4); }},
      {"FloodFill", [] { FloodFill(50, 50, 15); }},
      {"SetTextStyle", [] { SetTextStyle(0, 0, 1); }},
      {"OutTextXY", [] { OutTextXY(0, 0, "A"); }},
  };
  // The second pass opens and closes a mode first, so CloseGraph has to bring back the state in
  // which drawing is refused.
  for (bool afterClose : {false, true}) {
    if (afterClose) {
      Open();
      CloseGraph();
    }
    for (const auto& [name, call] : calls) {
      ConsoleClear();
      EXPECT_EQ(ExitCodeOf(call), 1) << name;
      // sizeof counts the terminating zero, so this prefix is one character longer than the
      // message and takes in the newline.
      EXPECT_EQ(ConsoleText().substr(0, sizeof kBgiError), std::string(kBgiError) + "\n") << name;
      EXPECT_EQ(Screen.row, 1) << name << ": the message ends its line";
    }
  }
  CloseGraph();  // with no mode open: nothing happens
  EXPECT_FALSE(GraphicsModeOpen());
}

TEST_F(GraphicsOpening, ADriverFileMissingOrNotReadWriteIsARunTimeError) {
  std::filesystem::remove("SVGA256.BGI");
  EXPECT_EQ(ExitCodeOf(StartGraphics), 2);
  EXPECT_NE(ConsoleText().find("Runtime error 002 at "), std::string::npos);
  EXPECT_FALSE(GraphicsModeOpen());

  WriteDriver(DriverFileImage());
  chmod("SVGA256.BGI", 0444);  // read-only counts even where the user could write it
  EXPECT_EQ(ExitCodeOf(StartGraphics), 5);
  EXPECT_FALSE(GraphicsModeOpen());

  std::filesystem::remove("SVGA256.BGI");
  // A directory does exist under the name, so the result is 5 and not the 2 of a missing file.
  std::filesystem::create_directory("SVGA256.BGI");
  EXPECT_EQ(ExitCodeOf(StartGraphics), 5);
  std::filesystem::remove("SVGA256.BGI");

  WriteDriver(DriverFileImage());
  EXPECT_EQ(ExitCodeOf(StartGraphics), -1);
  EXPECT_TRUE(GraphicsModeOpen());
}

TEST_F(GraphicsOpening, AFileNotInOurFormatFailsInsideAndTheNextCallEnds) {
  // Each built file misses on a different point: otherName has a fitting mode under the wrong
  // name, noMode2 has the right name but numbers its mode 3, and smaller has mode 2 at 320x200.
  // The order of the copies matters, because smaller takes its name from noMode2.
  DriverInfo otherName;
  otherName.name = "VGA";
  otherName.modeCount = 1;
  otherName.modes[0] = DriverMode{2, 640, 480, 256, 1, 1};
  DriverInfo noMode2 = otherName;
  noMode2.name = "SVGA256";
  noMode2.modes[0].number = 3;
  DriverInfo smaller = noMode2;
  smaller.modes[0] = DriverMode{2, 320, 200, 256, 1, 1};
  std::string truncated = DriverFileImage();
  truncated.pop_back();
  const std::pair<std::string, int> files[] = {
      {"", kGrInvalidDriver},
      {"MZ\x90\x00 a program, not a driver", kGrInvalidDriver},
      {truncated, kGrInvalidDriver},
      {BuildDriverFile(otherName), kGrInvalidDriver},
      {BuildDriverFile(noMode2), kGrInvalidMode},
      {BuildDriverFile(smaller), kGrInvalidMode},
  };
  for (const auto& [bytes, result] : files) {
    WriteDriver(bytes);
    EXPECT_EQ(ExitCodeOf(StartGraphics), -1) << "the opening itself returns";
    EXPECT_EQ(GraphResult(), result);
    EXPECT_FALSE(GraphicsModeOpen());
    ConsoleClear();
    EXPECT_EQ(ExitCodeOf([] { PutPixel(0, 0, 1); }), 1);
    EXPECT_EQ(ConsoleText().substr(0, sizeof kBgiError - 1), kBgiError);
  }
}

TEST_F(GraphicsOpening, ReopeningRunsEverythingAgain) {
  Open();
  PutPixel(3, 3, 3);
  // A failing re-opening leaves no mode open.
  WriteDriver("junk");
  StartGraphics();
  EXPECT_FALSE(GraphicsModeOpen());
  EXPECT_EQ(ExitCodeOf([] { GetPixel(3, 3); }), 1);
  // The file is read again at each opening.
  WriteDriver(DriverFileImage());
  Open();
  // The first opening left colour 3 here, so 0 shows that a new opening starts from a cleared
  // screen.
  EXPECT_EQ(GetPixel(3, 3), 0);
  std::filesystem::remove("SVGA256.BGI");
  EXPECT_EQ(ExitCodeOf(StartGraphics), 2);
}

TEST_F(GraphicsOpening, InstallingTheSameNameAgainReplacesTheDetectRoutine) {
  int first = InstallUserDriver("SVGA256", DetectSvga);
  // The name is matched without regard to case, and the driver keeps its number while its routine
  // changes.
  EXPECT_EQ(InstallUserDriver("svga256", [] { return 3; }), first);
  int driver = 0, mode = 0;
  InitGraph(driver, mode, "");
  EXPECT_EQ(driver, first);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(GraphResult(), kGrInvalidMode);  // the shipped file has mode 2 only
  EXPECT_EQ(InstallUserDriver("SVGA256", DetectSvga), first);
  // InitGraph stored the driver's number in this variable, so it must go back to 0 to ask for
  // detection again.
  driver = 0;
  InitGraph(driver, mode, std::filesystem::current_path().string());
  EXPECT_EQ(mode, 2);
  EXPECT_TRUE(GraphicsModeOpen());
}

TEST_F(GraphicsOpening, CirclesFollowTheModesAspectRatio) {
  DriverInfo tall;
  tall.name = "SVGA256";
  tall.modeCount = 1;
  tall.modes[0] = DriverMode{2, 640, 480, 256, 3, 4};  // pixels a third taller than wide
  WriteDriver(BuildDriverFile(tall));
  Open();
  Circle(100, 100, 40);
  PixelSet s = Drawn();
  // If nothing were drawn, the loop would check nothing, but these starting values would then fail
  // the extent checks below.
  int top = 1000, bottom = 0, left = 1000, right = 0;
  for (auto [x, y] : s) {
    top = std::min(top, y), bottom = std::max(bottom, y);
    left = std::min(left, x), right = std::max(right, x);
    EXPECT_TRUE(s.count({200 - x, y}) && s.count({x, 200 - y})) << x << "," << y;
    // With aspect 3:4 a radius of 40 becomes 40 * 3 / 4 = 30 vertically, hence the squares 1600
    // and 900. The top pixel (100, 70) gives 0 + 900 / 900 = 1; the tolerance leaves room for
    // rounding to whole pixels.
    double e = (x - 100) * (x - 100) / 1600.0 + (y - 100) * (y - 100) / 900.0;
    EXPECT_NEAR(e, 1.0, 0.08) << x << "," << y;
  }
  EXPECT_EQ(left, 60);
  EXPECT_EQ(right, 140);
  EXPECT_EQ(top, 70);
  EXPECT_EQ(bottom, 130);

  // So flat that the vertical radius rounds to 0: a horizontal line.
  tall.modes[0].aspectY = 9;
  WriteDriver(BuildDriverFile(tall));
  Open();
  // The vertical radius is 1 * 3 / 9, about 0.33, which leaves only row 100 from x = 99 to 101.
  Circle(100, 100, 1);
  EXPECT_EQ(Drawn(), (PixelSet{{99, 100}, {100, 100}, {101, 100}}));
}

TEST_F(GraphicsOpening, WriteDriverFileWritesTheShippedDriverOverNoOtherFileUnlessForced) {
  const std::string image = DriverFileImage();
  const struct {
    const char* what;
    const char* before;  // nullptr: no file
    bool force;
    int code;
    bool replaced;
  } cases[] = {
      {"no file", nullptr, false, 0, true},
      {"the same file", "", false, 0, true},
      {"another file", "my own driver", false, 1, false},
      {"another file, forced", "my own driver", true, 0, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("SVGA256.BGI");
    // A null pointer leaves the name free, and an empty text stands for the shipped image.
    if (c.before) WriteDriver(*c.before ? c.before : image);
    // Both captures must be ended in every round, since GoogleTest allows only one at a time for
    // each stream; the text from stdout is dropped.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteDriverFile(c.force), c.code) << c.what;
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::ifstream in("SVGA256.BGI", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The row with a null before expects a replacement, so the null pointer is never turned into a
    // string here.
    EXPECT_EQ(bytes, c.replaced ? image : c.before) << c.what;
    // Compares two truth values: the hint about --force must appear exactly when the old file was
    // kept.
    EXPECT_EQ(err.find("--force") != std::string::npos, !c.replaced) << c.what << ": " << err;
  }
  Open();
}

TEST_F(GraphicsOpening, WriteDriverFileKeepsWhatIsNoRegularFileEvenWhenForced) {
  const struct {
    const char* what;
    void (*make)();
    bool force;
  } cases[] = {
      {"a directory", [] { std::filesystem::create_directory("SVGA256.BGI"); }, false},
      {"a directory, forced", [] { std::filesystem::create_directory("SVGA256.BGI"); }, true},
      {"a link to nothing", [] { std::filesystem::create_symlink("nowhere", "SVGA256.BGI"); }, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("SVGA256.BGI");
    c.make();
    // symlink_status looks at the link itself; following it would report the absent target instead
    // of a link.
    auto kind = std::filesystem::symlink_status("SVGA256.BGI").type();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteDriverFile(c.force), 1) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zirko: SVGA256.BGI here is not a regular file and is kept\n")
        << c.what;
    EXPECT_EQ(std::filesystem::symlink_status("SVGA256.BGI").type(), kind) << c.what;
    // Writing through the dangling link would have created its target, leaving the link's own type
    // unchanged, so the check above could not notice it.
    EXPECT_FALSE(std::filesystem::exists("nowhere")) << c.what;
  }
}

}  // namespace
