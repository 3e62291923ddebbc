// Where the program is looked for: -C / --directory and --open, as a file manager starts it.
#include "binary_fixture.h"

namespace fs = std::filesystem;

namespace {

// Includes a file, opens the graphics mode, sets a pixel and prints it back: each of the
// three is found only in the program's own directory.
const char kProgram[] = "PROGRAM\r\nUSES 'lib.zk'\r\n~(1)(1)\r\n~(2)(10,10,7)\r\n~(5)(10,10,3)\r\n$(2)(3$)\r\n";
const char kLib[] = "[from lib]\r\n";

class CommandLine : public BinaryTest {
 protected:
  // The program, its include and the driver in `dir` under the test's directory.
  fs::path Place(const fs::path& dir) {
    fs::path at = dir_ / dir;
    fs::create_directories(at);
    std::ofstream(at / "p.zk", std::ios::binary) << kProgram;
    std::ofstream(at / "lib.zk", std::ios::binary) << kLib;
    fs::copy_file(fs::path(ZIRKO_SOURCE_DATADIR) / "SVGA256.BGI", at / "SVGA256.BGI");
    return at;
  }
  void ExpectTheProgramRan() {
    EXPECT_EQ(Finish(), 0) << Read("err.txt");
    std::string out = Read("out.txt");
    EXPECT_NE(out.find("from lib\n7\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("wrong directory"), std::string::npos) << out;
  }
  // The p.zk of the test's own directory must not run.
  const std::string kDecoy = "PROGRAM\r\n[wrong directory]\r\n";
};

TEST_F(CommandLine, DirectoryOptionsChangeDirectoryBeforeTheProgramIsLookedFor) {
  Place("sub/deeper");
  const std::vector<std::string> cases[] = {
      {"-C", "sub/deeper"},
      {"-Csub/deeper"},
      {"--directory=sub/deeper"},
      {"--directory", "sub/deeper"},
      {"-C", "sub", "-C", "deeper"}};  // each further one from the one before, as make's and tar's
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    Start(kDecoy, args, {"SDL_VIDEODRIVER=dummy"});
    ExpectTheProgramRan();
  }
}

TEST_F(CommandLine, OpenRunsALongAbsoluteNameInItsOwnDirectory) {
  // Longer than the 64 bytes a program name keeps.
  fs::path at = Place("a folder with a long name/and another one/and a third, nested deeper");
  program_ = (at / "p.zk").string();
  ASSERT_GT(program_.size(), 64u);
  Start(kDecoy, {"--open"}, {"SDL_VIDEODRIVER=dummy"});
  ExpectTheProgramRan();
  EXPECT_EQ(Read("err.txt"), "");
}

TEST_F(CommandLine, DirectoryProblemsAreCommandLineErrors) {
  const struct {
    std::vector<std::string> args;
    std::string program, message;
  } cases[] = {
      {{"-C", "missing"}, "p.zk", "zirko: cannot change to directory 'missing': No such file or directory\n"},
      {{"--directory="}, "p.zk", "zirko: -C needs a DIR\n"},
      {{"--open"}, "", "zirko: --open needs a FILE\n"},
      {{"--open"}, "missing/p.zk", "zirko: --open: cannot change to directory 'missing': No such file or directory\n"},
      {{"--open"}, "sub/", "zirko: --open needs a FILE, not a directory\n"},
  };
  fs::create_directory(dir_ / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.program);
    program_ = c.program;
    Start(kDecoy, c.args);
    EXPECT_EQ(Finish(), 64);
    EXPECT_EQ(Read("err.txt").substr(0, c.message.size()), c.message);
    EXPECT_EQ(Read("out.txt"), "");
  }
}

TEST_F(CommandLine, WriteDriverWritesIntoTheDirectoryOfDashC) {
  fs::create_directory(dir_ / "sub");
  program_ = "--write-driver";  // in place of a program name: the option alone
  Start("", {"-C", "sub"});
  EXPECT_EQ(Finish(), 0) << Read("err.txt");
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "SVGA256.BGI"));
  EXPECT_FALSE(fs::exists(dir_ / "SVGA256.BGI"));
}

}  // namespace
