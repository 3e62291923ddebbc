// The displays attached to the graphics screen: each is told of the mode and asked to present
// the screen only when it changed, in the order attached; a reset detaches them.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "machine/bios.h"
#include "machine/real_memory.h"

namespace {

// Writes down what it is told; a presentation as the colour it shows at (0, 0).
class Recorder final : public GraphicsDisplay {
 public:
  Recorder(std::string name, std::vector<std::string>& log, int& polls)
      : name_(std::move(name)), log_(log), polls_(polls) {}
  ~Recorder() override { log_.push_back(name_ + " gone"); }
  void ModeOpened() override { log_.push_back(name_ + " opened"); }
  void ModeClosed() override { log_.push_back(name_ + " closed"); }
  void Present() override {
    std::vector<uint8_t> rgb(kGfxWidth * kGfxHeight * 3);
    RenderGraphicsRgb(rgb.data());
    log_.push_back(name_ + " shows " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," +
                   std::to_string(rgb[2]));
  }
  void Poll() override { ++polls_; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  int& polls_;
};

class GraphicsDisplays : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    AttachGraphicsDisplay(std::make_unique<Recorder>("a", log_, polls_));
    AttachGraphicsDisplay(std::make_unique<Recorder>("b", log_, polls_));
  }
  // What the displays were told since the last call.
  std::vector<std::string> Told() { return std::exchange(log_, {}); }
  // The run loop's periodic work, once a frame's time has passed.
  static void NextFrame() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ServiceEvents();
  }

  std::vector<std::string> log_;
  int polls_ = 0;
};

using Log = std::vector<std::string>;

TEST_F(GraphicsDisplays, EachIsToldInTurnAndPresentsOnlyWhatChanged) {
  NextFrame();
  EXPECT_EQ(polls_, 0) << "no mode, no events to take";
  Open();
  EXPECT_EQ(Told(), (Log{"a opened", "b opened", "a shows 0,0,0", "b shows 0,0,0"}));

  NextFrame();
  EXPECT_EQ(polls_, 2);
  EXPECT_EQ(Told(), Log{}) << "nothing changed";

  PutPixel(0, 0, 4);
  NextFrame();
  EXPECT_EQ(Told(), (Log{"a shows 170,0,0", "b shows 170,0,0"}));
  // The palette is part of the screen: through the layer and through the DAC ports.
  SetRGBPalette(4, 63, 0, 63);
  NextFrame();
  EXPECT_EQ(Told(), (Log{"a shows 255,0,255", "b shows 255,0,255"}));
  Palette[4][1] = 63;
  PaletteChanged();
  NextFrame();
  EXPECT_EQ(Told(), (Log{"a shows 255,255,255", "b shows 255,255,255"}));

  CloseGraph();
  EXPECT_EQ(Told(), (Log{"a closed", "b closed"}));
  int polls = polls_;
  NextFrame();
  EXPECT_EQ(polls_, polls);
  EXPECT_EQ(Told(), Log{});
}

TEST_F(GraphicsDisplays, AResetIsAFreshProcess) {
  Open();
  PutPixel(0, 0, 4);
  SetFillStyle(7, 1);  // recorded for GraphResult
  auto detectsNothing = [] { return -1; };
  EXPECT_EQ(InstallUserDriver("OTHER", detectsNothing), kFirstUserDriver + 1);
  Told();

  ResetGraphics();
  EXPECT_EQ(Told(), (Log{"a closed", "b closed", "a gone", "b gone"}));
  EXPECT_FALSE(GraphicsModeOpen());
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_EQ(InstallUserDriver("OTHER", detectsNothing), kFirstUserDriver);
  uint8_t reset[256][3];
  std::memcpy(reset, Palette, sizeof Palette);
  SetTextPalette();
  EXPECT_EQ(std::memcmp(reset, Palette, sizeof Palette), 0);  // the text mode's

  Open();  // nobody is told any more
  EXPECT_EQ(Told(), Log{});
}

}  // namespace

namespace {

// INT 10h 00h with mode (and bit 7 when keeping the screen's contents).
void SetVideoMode(uint8_t al) {
  Registers r;
  r.ax = al;
  SoftwareInterrupt(0x10, r);
}

TEST_F(GraphicsDisplays, BiosModeSetsSwitchBetweenTextMode13hAndTheBgiMode) {
  ConsoleWriteText("text");
  SetVideoMode(0x13);
  EXPECT_TRUE(Mode13Open());
  EXPECT_EQ(GraphicsWidth(), kVgaWidth);
  EXPECT_EQ(GraphicsHeight(), kVgaHeight);
  EXPECT_EQ(ReadRealByte(kBiosSegment, kBdaVideoMode), 0x13);
  EXPECT_EQ(Told(), (Log{"a opened", "b opened", "a shows 0,0,0", "b shows 0,0,0"}));

  // Video memory is the screen, through the default palette and then the DAC.
  WriteRealByte(0xA000, 0, 4);
  NextFrame();
  EXPECT_EQ(Told(), (Log{"a shows 170,0,0", "b shows 170,0,0"}));
  Palette[4][2] = 63;
  PaletteChanged();
  NextFrame();
  EXPECT_EQ(Told(), (Log{"a shows 170,0,255", "b shows 170,0,255"}));

  // Bit 7 keeps video memory; the palette is the default again.
  SetVideoMode(0x93);
  NextFrame();
  EXPECT_EQ(Told(), (Log{"a closed", "b closed", "a opened", "b opened", "a shows 170,0,0", "b shows 170,0,0"}));
  SetVideoMode(0x13);
  EXPECT_EQ(Told(), (Log{"a closed", "b closed", "a opened", "b opened", "a shows 0,0,0", "b shows 0,0,0"}));

  Open();  // the BGI mode takes the screen over from mode 13h
  EXPECT_FALSE(Mode13Open());
  EXPECT_EQ(GraphicsWidth(), kGfxWidth);
  EXPECT_EQ(Told(), (Log{"a closed", "b closed", "a opened", "b opened", "a shows 0,0,0", "b shows 0,0,0"}));
  SetVideoMode(0x13);
  EXPECT_FALSE(GraphicsModeOpen());
  Told();

  // Back to text: the screen closes, the text screen is cleared; unknown modes change nothing.
  EXPECT_EQ(ScreenChar(0, 0), 't');
  SetVideoMode(0x03);
  EXPECT_FALSE(Mode13Open());
  EXPECT_EQ(ScreenChar(0, 0), ' ');
  EXPECT_EQ(ReadRealByte(kBiosSegment, kBdaVideoMode), 0x03);
  EXPECT_EQ(Told(), (Log{"a closed", "b closed"}));
  SetVideoMode(0x12);
  EXPECT_EQ(ReadRealByte(kBiosSegment, kBdaVideoMode), 0x03);
  EXPECT_EQ(Told(), Log{});
  NextFrame();
  EXPECT_EQ(Told(), Log{}) << "no screen shown, nothing presented";
}

}  // namespace
