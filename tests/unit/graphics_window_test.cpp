// The mode in an SDL window: under SDL's dummy video driver everywhere (the offscreen one
// loads EGL, whose allocations outlive the process), and on a real X display (Xvfb).
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// Polls check until it holds or a generous deadline passes: the window tests run on two
// cores under ASan too, beside a window manager and an X server.
bool Eventually(const std::function<bool()>& check) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// What a command writes on standard output (its complaints on stderr dropped: the checks
// are made on what it does).
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* f = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The binary started in the current directory as a user starts it on the test's X display:
// its standard input a pipe held open (a key read waits there as on a terminal), stderr into
// err.txt. Killed at the end of the test if it is still running.
class Started {
 public:
  explicit Started(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv{const_cast<char*>(ZIRKO_BINARY)};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      dup2(open("/dev/null", O_WRONLY), 1);
      dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execv(ZIRKO_BINARY, argv.data());
      _exit(127);
    }
    close(fds[0]);
    input_ = fds[1];
  }
  ~Started() {
    if (Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(input_);
  }
  bool Running() {
    int status;
    if (status_ < 0 && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return pid_ > 0 && status_ < 0;
  }
  // The exit status, once it has ended; -1 when it did not end by the deadline.
  int ExitStatus() {
    Eventually([this] { return !Running(); });
    return status_ >= 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Its window's X id, once it has one.
  std::string Window() {
    std::string id;
    Eventually([&] {
      id = Output("xdotool search --pid " + std::to_string(pid_));
      id = id.substr(0, id.find('\n'));
      return !id.empty();
    });
    return id;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = -1;
};

// The window's pixels as the X server has them, what a user sees.
bool Capture(const std::string& window, int& w, int& h, std::vector<uint8_t>& rgb) {
  return std::system(("import -window " + window + " png24:capture.png 2>/dev/null").c_str()) == 0 &&
         ReadPng("capture.png", w, h, rgb);
}

// The screen a program leaves, as --screenshot writes it headless.
bool Screenshot(const std::string& program, int& w, int& h, std::vector<uint8_t>& rgb) {
  std::string command = std::string(ZIRKO_BINARY) + " --headless --no-wait --screenshot=shot.png " + program +
                        " </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) != -1 && ReadPng("shot.png", w, h, rgb);
}

// Whether the w x h capture shows the iw x ih image at the largest whole scale that fits,
// centred, black around it.
bool ShowsLetterboxed(const std::vector<uint8_t>& capture, int w, int h, const std::vector<uint8_t>& image, int iw,
                      int ih) {
  int scale = std::min(w / iw, h / ih);
  if (scale < 1 || capture.size() != size_t(w) * h * 3) return false;
  int x0 = (w - iw * scale) / 2, y0 = (h - ih * scale) / 2;
  static const uint8_t kBlack[3] = {0, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool inside = x >= x0 && y >= y0 && x < x0 + iw * scale && y < y0 + ih * scale;
      const uint8_t* want = inside ? &image[3 * (size_t((y - y0) / scale) * iw + (x - x0) / scale)] : kBlack;
      if (std::memcmp(&capture[3 * (size_t(y) * w + x)], want, 3) != 0) return false;
    }
  return true;
}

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
    m.motion.x = 100;  // column 11, row 3 of the 9x16 cells: the 720x480 window holds the
    m.motion.y = 90;   // text screen 40 pixels down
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
  PushKey(SDL_SCANCODE_MINUS, KMOD_LALT);  // the row of digits has Alt scan codes of its own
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
                                      {1, 0x1E}, {0, 0x2D}, {0, 0x82},    {0, 0x4B},   {27, 0x01}};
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

// A still picture, as a user meets it under a window manager: shown from the frame after
// the mode switch on, and again after the window is minimised and restored, resized and put
// to full screen; each time at the largest whole scale that fits, black around it. In the
// --window window (its size held to what fits the display: 720x480 on a 1280x1024 screen,
// whatever --scale asks, with a note) and in the graphics window (640x480: twice would not
// fit beside the window manager's frame).
TEST_F(GraphicsWindow, XvfbStillPictureStaysShown) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  std::ofstream("still.zk") << "PROGRAM\n~(1)(1)\n~(4)(320,240,100,15)\n~(3)(0,0,639,479,14)\n$(10)(1$)\n";
  int iw = 0, ih = 0;
  std::vector<uint8_t> picture;
  ASSERT_TRUE(Screenshot("still.zk", iw, ih, picture));
  ASSERT_EQ(iw, kGfxWidth);
  const struct {
    std::vector<std::string> options;
    int w, h;
    const char* note;
  } cases[] = {
      {{"--window", "--scale=9"},
       720,
       480,
       "zirko: --scale=9 makes a window larger than the display's usable area (1280x1024); scale 1 instead\n"},
      {{}, 640, 480, ""},
  };
  for (const auto& c : cases) {
    std::string what = c.options.empty() ? "graphics window" : "--window";
    std::vector<std::string> args = c.options;
    args.push_back("still.zk");
    Started run(args);
    std::string id = run.Window();
    ASSERT_FALSE(id.empty()) << what;
    int w = 0, h = 0;
    std::vector<uint8_t> shown;
    auto shows = [&] { return Capture(id, w, h, shown) && ShowsLetterboxed(shown, w, h, picture, iw, ih); };
    EXPECT_TRUE(Eventually(shows)) << what << ": the first frame after the mode switch";
    EXPECT_EQ(w, c.w) << what;
    EXPECT_EQ(h, c.h) << what;
    EXPECT_EQ(FileText("err.txt"), c.note) << what;

    Output("xdotool windowminimize --sync " + id);
    Output("xdotool windowactivate --sync " + id);
    EXPECT_TRUE(Eventually(shows)) << what << ": minimised and restored";
    Output("xdotool windowsize --sync " + id + " 700 900");
    EXPECT_TRUE(Eventually([&] { return shows() && w == 700 && h == 900; })) << what << ": resized, " << w << "x" << h;
    Output("xdotool key alt+Return");
    EXPECT_TRUE(Eventually([&] { return shows() && w == 1280 && h == 1024; }))
        << what << ": full screen, " << w << "x" << h;
    EXPECT_TRUE(run.Running()) << what;
  }
}

// A run ended by an error keeps the --window window up with its screen, the error's message
// on it and named in the title, until a key or the close button; the exit status and the
// stderr line are the error's. With --no-wait the run ends at once.
TEST_F(GraphicsWindow, XvfbErrorKeepsTheWindowUntilAKey) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  const struct {
    const char* name;
    const char* program;
    bool driver;
    const char* close;  // what the user presses
    int code;
    const char* title;
    const char* err;
  } cases[] = {
      {"divide.zk", "PROGRAM\n[before]\n$(10)(1,0/)\n", true, "space", 200,
       "run-time error 200: division by zero or overflow", "run-time error 200"},
      {"nodriver.zk", "PROGRAM\n~(1)(1)\n", false, "alt+F4", 2, "run-time error 2: file not found",
       "SVGA256.BGI is not in the current directory"},
      {"early.zk", "PROGRAM\n~(17)(10,10,4,15)\n", true, "Return", 1, "graphics error", "graphics error:"},
  };
  for (const auto& c : cases) {
    std::ofstream(c.name) << c.program;
    if (!c.driver) std::filesystem::remove("SVGA256.BGI");
    int iw = 0, ih = 0;
    std::vector<uint8_t> screen;
    ASSERT_TRUE(Screenshot(c.name, iw, ih, screen)) << c.name;
    Started run({"--window", c.name});
    std::string id = run.Window();
    ASSERT_FALSE(id.empty()) << c.name;
    std::string title;
    EXPECT_TRUE(Eventually([&] {
      title = Output("xprop -id " + id + " _NET_WM_NAME");
      return title.find(std::string(c.title) + "; a key closes the window") != std::string::npos;
    })) << title;
    int w = 0, h = 0;
    std::vector<uint8_t> shown;
    EXPECT_TRUE(Eventually([&] { return Capture(id, w, h, shown) && ShowsLetterboxed(shown, w, h, screen, iw, ih); }))
        << c.name << ": the screen with the message (the cursor's bright phase)";
    EXPECT_TRUE(run.Running()) << c.name;
    Output("xdotool windowactivate --sync " + id + " key " + c.close);
    EXPECT_EQ(run.ExitStatus(), c.code) << c.name;
    EXPECT_NE(FileText("err.txt").find(c.err), std::string::npos) << FileText("err.txt");
    if (!c.driver) WriteDriver(DriverFileImage());
  }
  Started noWait({"--window", "--no-wait", "divide.zk"});
  EXPECT_EQ(noWait.ExitStatus(), 200);
}

// One window size for the run: the --window window keeps it through the text screen, the
// graphics mode and mode 13h, each at the largest whole scale that fits, centred; a scale
// larger than the display's usable area (the dummy driver's 1024x768) is held to what fits,
// with a note.
TEST_F(GraphicsWindow, ScreenWindowHasOneSizeHeldToTheDisplay) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  testing::internal::CaptureStderr();
  std::string why;
  ASSERT_TRUE(OpenScreenWindow({"ZIRKO — test.zk", 9, false}, why)) << why;
  ConsoleAttach(MakeScreenWindowRenderer(), MakeScreenWindowKeys());
  AttachGraphicsDisplay(MakeScreenWindowGraphics());
  bool open = WindowIsOpen();
  std::string err = testing::internal::GetCapturedStderr();
  if (!open) GTEST_SKIP() << "SDL has no dummy video driver here";
  EXPECT_EQ(err, "zirko: --scale=9 makes a window larger than the display's usable area (1024x768); scale 1 instead\n");
  std::vector<uint8_t> whole;
  int w = 0, h = 0;
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &whole[3 * (size_t(y) * w + x)];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  auto readWhole = [&] {
    ASSERT_TRUE(WindowReadWhole(whole, w, h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 480);
  };
  ConsoleWriteText("\xDB");  // a full block in the top-left cell, grey on black
  ConsoleRefresh();
  readWhole();
  EXPECT_EQ(pixel(0, 39), 0) << "text: black above";
  EXPECT_EQ(pixel(0, 40), 0xAAAAAA);

  Open();
  SetColor(4);
  Line(0, 0, 639, 479);
  PresentGraphics();
  readWhole();
  EXPECT_EQ(pixel(39, 0), 0) << "640x480: black beside";
  EXPECT_EQ(pixel(40, 0), 0xAA0000);
  EXPECT_EQ(pixel(679, 479), 0xAA0000);
  EXPECT_EQ(pixel(680, 479), 0);

  Registers r;
  r.ax = 0x13;
  SoftwareInterrupt(0x10, r);
  WriteRealByte(0xA000, 0, 40);
  PresentGraphics();
  readWhole();
  EXPECT_EQ(pixel(40, 39), 0) << "mode 13h twice, 640x400 in the middle";
  EXPECT_EQ(pixel(40, 40), 0xFF0000);
  EXPECT_EQ(pixel(41, 41), 0xFF0000);
  EXPECT_EQ(pixel(42, 40), 0);
  CloseScreenWindow();
}

// --aspect applies to the graphics window too: at 4:3, mode 13h's 320x200 fills the 640x480
// window (shown 320x240, twice); with square pixels it is 640x400 between black bands.
TEST_F(GraphicsWindow, GraphicsWindowTakesTheAspect) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (bool aspect43 : {false, true}) {
    ResetGraphics();
    AttachGraphicsDisplay(MakeWindowDisplay({"ZIRKO — test.zk", 1, "", aspect43}));
    Registers r;
    r.ax = 0x13;
    SoftwareInterrupt(0x10, r);
    if (!WindowIsOpen()) GTEST_SKIP() << "SDL has no dummy video driver here";
    WriteRealByte(0xA000, 0, 40);
    WriteRealByte(0xA000, 199 * 320 + 319, 40);
    PresentGraphics();
    std::vector<uint8_t> whole;
    int w = 0, h = 0;
    ASSERT_TRUE(WindowReadWhole(whole, w, h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    int top = aspect43 ? 0 : 40, bottom = aspect43 ? 479 : 439;
    EXPECT_EQ(whole[3 * (size_t(top) * w)], 255) << "aspect 4:3: " << aspect43;
    EXPECT_EQ(whole[3 * (size_t(bottom) * w + 639)], 255) << "aspect 4:3: " << aspect43;
    if (!aspect43) {
      EXPECT_EQ(whole[3 * (size_t(39) * w)], 0) << "a black band above";
    }
    r.ax = 0x03;
    SoftwareInterrupt(0x10, r);
  }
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
      // The run is over before the window could have opened.
      {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:31999", "--no-wait", "the display :31999 cannot be opened"},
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

// --aspect is for every window, the graphics window too: no error without --window.
TEST(ScreenWindowOption, AspectGoesWithEveryWindow) {
  char pattern[] = "/tmp/zirko-window-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::ofstream(dir + "/p.zk") << "PROGRAM\n";
  std::string cmd =
      "cd " + dir + " && " + ZIRKO_BINARY + " --aspect=4:3 --headless --no-wait p.zk >/dev/null 2>&1 </dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
