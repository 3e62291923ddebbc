// The web page's entry: zirko [--seed=N] FILE, with FILE and whatever it uses in the page's
// memory file system. The page runs each program in a fresh instance, and keeps the last
// screen when it ends, so nothing waits for Enter.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/browser.h"
#include "interp/evaluator.h"
#include "interp/run_loop.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "process_reset.h"
#include "session.h"

int main(int argc, char** argv) {
  SetUpMessages();
  InstallModules();
  std::string name;
  uint32_t seed = uint32_t(std::chrono::system_clock::now().time_since_epoch().count());
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seed=", 7) == 0)
      seed = uint32_t(std::strtoul(argv[i] + 7, nullptr, 10));
    else
      name = argv[i];
  }
  if (name.empty()) FatalMessage(kExitUsage, _("no program named"));
  SetRunSettings({true, 0, "", 0});
  AttachBrowserHost();
  SeedRandom(seed);
  LoadAndRun(name, {false, nullptr, AttachBrowserGraphics});
}
