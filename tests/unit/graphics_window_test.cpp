// The mode in an SDL window: under SDL's dummy video driver everywhere (the offscreen one
// loads EGL, whose allocations outlive the process), and on a real X display (Xvfb).
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "graphics_fixture.h"
#include "host/png_writer.h"
#include "host/window.h"
#include "machine/bios.h"
#include "machine/input.h"
#include "machine/real_memory.h"
#include "machine/vga_text.h"

namespace {

class GraphicsWindow : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    const char* v = std::getenv("SDL_VIDEODRIVER");
    savedDriver_ = v ? v : "";
    hadDriver_ = v != nullptr;
    Key k;
    while (ConsolePeekKey(k)) ConsoleWaitKey();
  }
  void TearDown() override {
    if (hadDriver_)
      setenv("SDL_VIDEODRIVER", savedDriver_.c_str(), 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    BreakPending = 0;
    GraphicsTest::TearDown();
  }

  // Opens the mode with the window, as the entry attaches it, and draws a scene in it.
  static void OpenAndDraw() {
    AttachGraphicsDisplay(MakeWindowDisplay({"ZIRKO — test.zk", 1, ""}));
    Open();
    DrawTestScene();
  }

  static void ExpectWindowShowsTheScreen() {
    PresentGraphics();
    std::vector<uint8_t> shown(size_t(GraphicsWidth()) * GraphicsHeight() * 3), want(shown.size());
    ASSERT_TRUE(WindowReadBack(shown.data()));
    RenderGraphicsRgb(want.data());
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += shown[i] != want[i];
    EXPECT_EQ(differ, 0u);
  }

  // One window follows the screen through the BIOS's mode sets: mode 13h at 320x200, back to
  // text (the window closes), the graphics mode at 640x480.
  static void SwitchModesInOneWindow() {
    AttachGraphicsDisplay(MakeWindowDisplay({"ZIRKO — test.zk", 1, ""}));
    Registers r;
    r.ax = 0x13;
    SoftwareInterrupt(0x10, r);
    ASSERT_TRUE(WindowIsOpen()) << SDL_GetError();
    for (int i = 0; i < 5; ++i) Service();
    for (uint16_t x = 0; x < 320; ++x) WriteRealByte(0xA000, uint16_t(100 * 320 + x), uint8_t(x));
    ExpectWindowShowsTheScreen();
    std::vector<uint8_t> shown(size_t(kVgaWidth) * kVgaHeight * 3);
    ASSERT_TRUE(WindowReadBack(shown.data()));
    EXPECT_EQ(shown[3 * (100 * 320 + 40) + 0], 255) << "colour 40 of the default palette is red";
    r.ax = 0x03;
    SoftwareInterrupt(0x10, r);
    EXPECT_FALSE(WindowIsOpen());
    Open();
    ASSERT_TRUE(WindowIsOpen());
    DrawTestScene();
    ExpectWindowShowsTheScreen();
  }

  // Lets the run loop's periodic work take the window's events.
  static void Service() {
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    ServiceEvents();
  }

  static void PushKey(SDL_Scancode sc, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }

  // --window: the console and the graphics modes in one window, as the entry attaches them.
  static void OpenScreenWindowAsTheEntry() {
    std::string why;
    ASSERT_TRUE(OpenScreenWindow({"ZIRKO — test.zk", 1, false}, why)) << why;
    ConsoleAttach(MakeScreenWindowRenderer(), MakeScreenWindowKeys());
    AttachGraphicsDisplay(MakeScreenWindowGraphics());
  }

  // A text screen with what a VGA draws specially: Cyrillic, a double box whose corner joins
  // its neighbour through the 9th column, colours, the underline cursor.
  static void WriteTextScreen() {
    ConsoleSetColour(14);
    ConsoleWriteText("Latin \x8F\xE0\xA8\xA2\xA5\xE2 ");  // Привет
    ConsoleSetColour(11);
    ConsoleWriteText("\xC9\xCD\xCD\xBB\xB1\xB2");
    ConsoleGotoXY(10, 3);
  }

  // What the window shows, once it has had its looks: the text screen as --screenshot writes
  // it headless (the cursor shown), or the same with the cursor in its dark phase; over half
  // a second both phases show.
  static void ExpectWindowShowsTheText() {
    std::string error;
    ASSERT_TRUE(WriteTextScreenshot("text.png", error)) << error;
    int w = 0, h = 0;
    std::vector<uint8_t> on;
    ASSERT_TRUE(ReadPng("text.png", w, h, on));
    ASSERT_EQ(w, kVgaTextWidth);
    ASSERT_EQ(h, kVgaTextHeight);
    std::vector<uint8_t> shown(on.size()), off(on.size());
    RenderVgaText(off.data(), VgaBlink{true, false});
    ASSERT_NE(on, off);
    bool sawOn = false, sawOff = false;
    for (int i = 0; i < 60 && !(sawOn && sawOff); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));  // one VGA frame
      ConsoleRefresh();
      ASSERT_TRUE(WindowReadBack(shown.data()));
      sawOn |= shown == on;
      sawOff |= shown == off;
      ASSERT_TRUE(shown == on || shown == off) << "look " << i;
    }
    EXPECT_TRUE(sawOn && sawOff) << "the cursor blinks";
  }

  // Text, the graphics mode in the same window at 640x480, and back to the text screen;
  // keys typed into the window reach the console's wait, in text mode too.
  static void TextThenGraphicsThenText() {
    OpenScreenWindowAsTheEntry();
    ASSERT_TRUE(WindowIsOpen());
    EXPECT_TRUE(MouseAvailable());
    WriteTextScreen();
    ExpectWindowShowsTheText();
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 100;  // column 11, row 3 of the 9x16 cells
    m.motion.y = 50;
    SDL_PushEvent(&m);
    ConsoleRefresh();
    int x, y, buttons;
    MouseState(x, y, buttons);
    EXPECT_EQ(x, 88) << "8 to a column, as a mouse driver counts in text mode";
    EXPECT_EQ(y, 24);
    Open();
    DrawTestScene();
    ASSERT_TRUE(WindowIsOpen());
    ExpectWindowShowsTheScreen();
    CloseGraph();
    ASSERT_TRUE(WindowIsOpen()) << "the window stays for the text screen";
    ExpectWindowShowsTheText();

    PushKey(SDL_SCANCODE_A);
    PushText("ф");
    PushKey(SDL_SCANCODE_F1);
    Key k = ConsoleWaitKey();
    EXPECT_EQ(k.code, 0xE4);
    EXPECT_EQ(k.scan, 0x1E);
    k = ConsoleWaitKey();
    EXPECT_EQ(k.code, 0);
    EXPECT_EQ(k.scan, 0x3B);

    SetWindowTitle("ZIRKO — test.zk");  // once the program's name is known
    EXPECT_EQ(WindowTitle(), "ZIRKO — test.zk");
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    for (int i = 0; i < 5; ++i) Service();
    ConsoleRefresh();
    EXPECT_TRUE(WindowIsFullScreen()) << "Alt+Enter";
    Key none;
    EXPECT_FALSE(ConsolePeekKey(none)) << "Alt+Enter is the window's, not the program's";
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    for (int i = 0; i < 5; ++i) Service();
    ConsoleRefresh();
    EXPECT_FALSE(WindowIsFullScreen());

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_EQ(ExitCodeOf([] {
                for (int i = 0; i < 20; ++i) Service();  // the text screen takes events at its refreshes
              }),
              255)
        << "closing the window is Ctrl+Break";
    BreakPending = 0;
    CloseScreenWindow();
    EXPECT_FALSE(WindowIsOpen());
  }

  // Pause holds the program at its next look at the window, until the next key, which is
  // taken and goes nowhere; the keys typed before the Pause stay the program's. Ctrl+Break
  // ends a hold with the run.
  static void PauseHoldsTheProgram() {
    OpenScreenWindowAsTheEntry();
    ASSERT_TRUE(WindowIsOpen());
    PushKey(SDL_SCANCODE_A);
    PushText("a");
    PushKey(SDL_SCANCODE_PAUSE);
    std::atomic<bool> typed = false;
    std::thread typist([&typed] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      PushKey(SDL_SCANCODE_LSHIFT);  // a shift key alone ends nothing
      typed = true;
      PushKey(SDL_SCANCODE_X);
      PushText("x");
      PushKey(SDL_SCANCODE_B);
      PushText("b");
    });
    ConsoleRefresh();
    EXPECT_TRUE(typed) << "the program went on before the next key";
    typist.join();
    ConsoleRefresh();
    for (int want : {'a', 'b'}) {
      Key k;
      ASSERT_TRUE(ConsolePeekKey(k)) << char(want);
      EXPECT_EQ(ConsoleWaitKey().code, want);
    }
    Key extra;
    EXPECT_FALSE(ConsolePeekKey(extra)) << "the key that ended the hold went nowhere";

    PushKey(SDL_SCANCODE_PAUSE);
    std::thread breaker([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      PushKey(SDL_SCANCODE_C, KMOD_LCTRL);
    });
    EXPECT_EQ(ExitCodeOf([] {
                ConsoleRefresh();  // held until Ctrl+Break
                ServiceEvents();
              }),
              255);
    breaker.join();
    BreakPending = 0;
    CloseScreenWindow();
  }

  std::string savedDriver_;
  bool hadDriver_ = false;
};

TEST_F(GraphicsWindow, DummyDriverWindowShowsTheScreenAndFeedsKeysAndMouse) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  OpenAndDraw();
  if (!WindowIsOpen()) GTEST_SKIP() << "SDL has no dummy video driver here";
  EXPECT_EQ(WindowTitle(), "ZIRKO — test.zk");
  EXPECT_TRUE(MouseAvailable());
  ExpectWindowShowsTheScreen();

  PushKey(SDL_SCANCODE_F1);
  PushKey(SDL_SCANCODE_F1, KMOD_LSHIFT);
  PushKey(SDL_SCANCODE_A);
  PushText("ф");  // the A key in a Russian layout
  PushKey(SDL_SCANCODE_1);
  PushText("1");
  PushKey(SDL_SCANCODE_RETURN);
  PushKey(SDL_SCANCODE_A, KMOD_LCTRL);
  PushKey(SDL_SCANCODE_X, KMOD_LALT);
  PushKey(SDL_SCANCODE_LEFT);
  PushKey(SDL_SCANCODE_ESCAPE);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 100;
  m.motion.y = 50;
  SDL_PushEvent(&m);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = 700;  // outside the image: kept at its edge
  b.button.y = 50;
  SDL_PushEvent(&b);
  Service();

  const std::pair<int, int> want[] = {{0, 0x3B}, {0, 0x54}, {0xE4, 0x1E}, {'1', 0x02}, {13, 0x1C},
                                      {1, 0x1E}, {0, 0x2D}, {0, 0x4B},    {27, 0x01}};
  for (auto [code, scan] : want) {
    Key k;
    ASSERT_TRUE(ConsolePeekKey(k)) << "missing " << code << "/" << scan;
    k = ConsoleWaitKey();
    EXPECT_EQ(k.code, code);
    EXPECT_EQ(k.scan, scan) << "code " << code;
  }
  Key extra;
  EXPECT_FALSE(ConsolePeekKey(extra));
  int x, y, buttons;
  MouseState(x, y, buttons);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(buttons, 2);

  // Drawing marks the screen for showing; palette changes show as well.
  SetRGBPalette(15, 63, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ServiceEvents();
  std::vector<uint8_t> shown(kGfxWidth * kGfxHeight * 3);
  ASSERT_TRUE(WindowReadBack(shown.data()));
  const uint8_t* p = &shown[3 * (400 * kGfxWidth + 10)];  // the Z's top-left corner
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);

  // Closing the window is Ctrl+Break.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  EXPECT_EQ(ExitCodeOf(Service), 255);
  BreakPending = 0;

  CloseGraph();
  EXPECT_FALSE(WindowIsOpen());
  EXPECT_FALSE(MouseAvailable());
}

// --headless attaches no window display.
TEST_F(GraphicsWindow, HeadlessOpensNoWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Open();
  DrawTestScene();
  EXPECT_FALSE(WindowIsOpen());
  EXPECT_FALSE(MouseAvailable());
  EXPECT_EQ(GetPixel(639, 479), 4);
}

// Run under xvfb-run by the graphics/xvfb-window test; skipped without a display.
TEST_F(GraphicsWindow, XvfbRealWindowShowsTheScreen) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  unsetenv("SDL_VIDEODRIVER");
  OpenAndDraw();
  ASSERT_TRUE(WindowIsOpen()) << SDL_GetError();
  EXPECT_EQ(WindowTitle(), "ZIRKO — test.zk");
  for (int i = 0; i < 5; ++i) Service();  // let the window map
  ExpectWindowShowsTheScreen();
}

TEST_F(GraphicsWindow, Mode13hThenTextThenTheGraphicsMode) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SwitchModesInOneWindow();
}

TEST_F(GraphicsWindow, XvfbMode13hThenTextThenTheGraphicsMode) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  unsetenv("SDL_VIDEODRIVER");
  SwitchModesInOneWindow();
}

TEST_F(GraphicsWindow, ScreenWindowTextThenGraphicsThenText) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TextThenGraphicsThenText();
}

TEST_F(GraphicsWindow, XvfbScreenWindowTextThenGraphicsThenText) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  unsetenv("SDL_VIDEODRIVER");
  TextThenGraphicsThenText();
}

TEST_F(GraphicsWindow, PauseHoldsTheProgramUntilTheNextKey) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PauseHoldsTheProgram();
}

TEST_F(GraphicsWindow, XvfbPauseHoldsTheProgramUntilTheNextKey) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  unsetenv("SDL_VIDEODRIVER");
  PauseHoldsTheProgram();
}

// The window opens beside the run: a display that cannot be opened (here a video driver SDL
// does not have) does not hold the program up, and ends the run as a bad command line at its
// next look at the window.
TEST_F(GraphicsWindow, ScreenWindowOpensWithoutHoldingTheRunUp) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  std::string why;
  ASSERT_TRUE(OpenScreenWindow({"ZIRKO — test.zk", 1, false}, why)) << why;
  ConsoleAttach(MakeScreenWindowRenderer(), MakeScreenWindowKeys());
  ConsoleWriteText("the program runs on");
  EXPECT_EQ(ExitCodeOf([] {
              for (int i = 0; i < 1000; ++i) Service();
            }),
            kExitUsage);
  EXPECT_FALSE(WindowIsOpen());
  EXPECT_FALSE(MouseAvailable());
}

// Without a display --window is a command-line error, before anything runs; a display that
// cannot be opened is one too, also when the program is over by the time SDL says so.
TEST(ScreenWindowOption, WithoutADisplayIsAnError) {
  char pattern[] = "/tmp/zirko-window-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::ofstream(dir + "/p.zk") << "PROGRAM\n";
  const struct {
    const char* env;
    const char* options;
    const char* reason;
  } cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--no-wait", "there is no display"},
      {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:31999", "", "the display :31999 cannot be opened"},
  };
  for (const auto& c : cases) {
    std::string cmd = "cd " + dir + " && " + c.env + " " + ZIRKO_BINARY + " --window " + c.options +
                      " p.zk >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 64) << c.env;
    std::ifstream err(dir + "/err.txt");
    std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(text.find("--window: no window can be opened: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    std::ifstream out(dir + "/out.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(out)), {}), "") << "nothing on the terminal";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
