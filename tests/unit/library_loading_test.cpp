// The libraries beneath the front ends are opened only when first wanted: SDL2 for a window or
// a tone, libpng for a screenshot (ncursesw for the full-screen view: tests/tmux). The binary
// runs here with the dynamic loader's log of the files it loads (LD_DEBUG=files), which names
// each library once it is in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
  std::string err;
  // With LD_DEBUG=files in the environment: whether the loader named the library.
  bool Loaded(const char* library) const { return err.find(library) != std::string::npos; }
};

class LibraryLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zirko-libraries-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::copy_file(fs::path(ZIRKO_SOURCE_DATADIR) / "SVGA256.BGI", dir_ / "SVGA256.BGI");
    // Libraries that cannot be loaded: empty files found first under their names.
    fs::create_directories(dir_ / "broken");
    for (const char* name : {"libSDL2-2.0.so.0", "libpng16.so.16", "libncursesw.so.6"})
      std::ofstream(dir_ / "broken" / name);
  }
  bool Exists(const char* name) const { return fs::exists(dir_ / name); }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with no display but what env names.
  Outcome RunZirko(const std::string& env, const std::string& args, const std::string& source) {
    std::ofstream(dir_ / "p.zk", std::ios::binary) << source;
    std::string cmd = "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + env +
                      " " + ZIRKO_BINARY + " --no-wait " + args + " p.zk </dev/null >out.txt 2>log.txt";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("out.txt"), Read("log.txt")};
  }

 private:
  std::string Read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

const char kConsole[] = "PROGRAM\n[hello]\n";
// The graphics mode, a wait in which a window shows the screen, and a pixel read back.
const char kWindow[] = "PROGRAM\n~(1)(1)\n~(3)(10,10,200,10,12)\n~(15)(3)\n~(5)(200,10,30)\n$(2)(30$)\n";
const char kTone[] = "~(6)(440)\n~(15)(5)\n~(6)(0)\n[done]\n";

TEST_F(LibraryLoading, EachLoadedOnlyWhenWanted) {
  const struct {
    const char* what;
    const char* env;
    const char* args;
    std::string source;
    const char* out;
    bool sdl, png;
  } cases[] = {
      {"empty program, display at hand", "SDL_VIDEODRIVER=dummy", "--stream", "PROGRAM\n", "", false, false},
      {"console only, display at hand", "SDL_VIDEODRIVER=dummy", "", kConsole, "hello\n", false, false},
      {"graphics headless", "SDL_VIDEODRIVER=dummy", "--headless", "PROGRAM\n~(1)(1)\n[x]\n", "x\n", false, false},
      {"graphics headless, screenshot", "", "--headless --screenshot=shot.png", "PROGRAM\n~(1)(1)\n[x]\n", "x\n", false,
       true},
      {"window under the dummy driver", "SDL_VIDEODRIVER=dummy", "--stream", kWindow, "12\n", true, false},
      {"tone, no display", "SDL_AUDIODRIVER=dummy", "--stream", std::string("PROGRAM\n") + kTone, "done\n", true,
       false},
  };
  for (const auto& c : cases) {
    Outcome run = RunZirko(std::string("LD_DEBUG=files ") + c.env, c.args, c.source);
    EXPECT_EQ(run.code, 0) << c.what;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_EQ(run.Loaded("libSDL2"), c.sdl) << c.what;
    EXPECT_EQ(run.Loaded("libpng16"), c.png) << c.what;
    EXPECT_FALSE(run.Loaded("libncursesw")) << c.what;  // no terminal here
  }
}

// Without libpng a screenshot cannot be written, and that is said before anything runs, as
// for a file that cannot be written.
TEST_F(LibraryLoading, WithoutLibpngTheScreenshotIsRefusedAtTheStart) {
  Outcome run = RunZirko("LD_LIBRARY_PATH=broken", "--headless --screenshot=shot.png", "PROGRAM\n~(1)(1)\n[x]\n");
  EXPECT_EQ(run.code, 64);
  EXPECT_EQ(run.err, "zirko: cannot write the screenshot 'shot.png': libpng (libpng16.so.16) cannot be loaded\n");
  EXPECT_EQ(run.out.find("x\n"), std::string::npos) << run.out;
  EXPECT_FALSE(Exists("shot.png"));
}

TEST_F(LibraryLoading, WithoutSdlTheScreenIsDrawnInMemoryAndTonesAreSilent) {
  Outcome run = RunZirko("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_LIBRARY_PATH=broken", "--stream",
                         std::string(kWindow) + kTone);
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("12\ndone\n"), std::string::npos) << run.out;
}

// A run and the whole of what it must say on stderr.
struct NoteCase {
  const char* what;
  const char* env;
  const char* args;
  std::string err;
};

// Graphics nobody sees would look like a program that does nothing: the user is told once,
// with the reason, and nothing else reaches stderr (SDL's and its libraries' own complaints).
TEST_F(LibraryLoading, WithoutAWindowTheUserIsToldOnceWhereTheGraphicsGo) {
  const std::string kTwice = std::string(kWindow) + "~(1)(0)\n~(1)(1)\n[again]\n";
  const std::string kNote = "; the graphics are drawn off screen, --screenshot=FILE.png saves them at the end\n";
  const NoteCase cases[] = {
      {"no display", "", "--stream",
       "zirko: no graphics window: there is no display (DISPLAY and WAYLAND_DISPLAY are not set)" + kNote},
      {"a display that cannot be opened", "-u XDG_RUNTIME_DIR DISPLAY=:31999", "--stream",
       "zirko: no graphics window: the display :31999 cannot be opened" + kNote},
      {"SDL missing", "SDL_VIDEODRIVER=dummy LD_LIBRARY_PATH=broken", "--stream",
       "zirko: no graphics window: SDL 2 (libSDL2-2.0.so.0) cannot be loaded" + kNote},
      {"with --screenshot", "", "--stream --screenshot=shot.png",
       "zirko: no graphics window: there is no display (DISPLAY and WAYLAND_DISPLAY are not set); the graphics "
       "are drawn off screen and saved to shot.png at the end\n"},
      {"with --headless", "", "--stream --headless", ""},
  };
  for (const auto& c : cases) {
    Outcome run = RunZirko(c.env, c.args, kTwice);
    EXPECT_EQ(run.code, 0) << c.what;
    EXPECT_NE(run.out.find("12\nagain\n"), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.what;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.err.empty() ? 0 : 1) << c.what << "\n" << run.err;
  }
}

// Tones nobody hears likewise: told once, with SDL's reason, unless they go to a file or the
// run asked for no devices.
TEST_F(LibraryLoading, WithoutASoundDeviceTheUserIsToldOnceThatTonesAreNotHeard) {
  const std::string kTwice = std::string("PROGRAM\n") + kTone + kTone;
  const std::string kNote = "; the tones are not heard, --sound-file=FILE.wav records them\n";
  const NoteCase cases[] = {
      {"no such driver", "SDL_AUDIODRIVER=nonexistent", "--stream",
       "zirko: no sound: Audio target 'nonexistent' not available" + kNote},
      {"SDL missing", "LD_LIBRARY_PATH=broken", "--stream",
       "zirko: no sound: SDL 2 (libSDL2-2.0.so.0) cannot be loaded" + kNote},
      {"a device at hand", "SDL_AUDIODRIVER=dummy", "--stream", ""},
      {"with --sound-file", "SDL_AUDIODRIVER=nonexistent", "--stream --sound-file=tone.wav", ""},
      {"with --headless", "SDL_AUDIODRIVER=nonexistent", "--stream --headless", ""},
  };
  for (const auto& c : cases) {
    Outcome run = RunZirko(c.env, c.args, kTwice);
    EXPECT_EQ(run.code, 0) << c.what;
    EXPECT_NE(run.out.find("done\ndone\n"), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

}  // namespace
