// Signals from outside end a running program each in its own way: SIGINT as the PC's
// Ctrl+Break, the others as any Unix program ends.
#include "binary_fixture.h"

namespace {

using ProcessEndings = BinaryTest;

TEST_F(ProcessEndings, EachSignalEndsTheRunItsOwnWay) {
  const struct {
    int sig;
    int code;
    const char* console;  // the run's last console line
    const char* err;
  } cases[] = {
      {SIGINT, 255, "started\n^C\n", ""},
      {SIGTERM, 128 + SIGTERM, "started\n", "zirko: terminated by SIGTERM\n"},
      {SIGHUP, 128 + SIGHUP, "started\n", "zirko: terminated by SIGHUP\n"},
      {SIGQUIT, 128 + SIGQUIT, "started\n", "zirko: terminated by SIGQUIT\n"},
  };
  for (const auto& c : cases) {
    Start("PROGRAM\n[started]\n~(15)(3000)\n[never]\n");
    ASSERT_TRUE(WaitForOutput("started")) << c.sig;
    Signal(c.sig);
    EXPECT_EQ(Finish(), c.code) << c.sig;
    std::string out = Read("out.txt");
    EXPECT_EQ(out.substr(out.find("started")), c.console) << c.sig;
    EXPECT_EQ(Read("err.txt"), c.err) << c.sig;
  }
}

}  // namespace
