// The terminal given back when the process dies of a fault: everything is prepared while
// the terminal is taken, so that the handler only writes bytes and sets the modes, both
// async-signal-safe.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "host/terminal.h"
#include "machine/process.h"

namespace {

struct GiveBack {
  int fd = -1;
  termios modes{};
  char bytes[256];
  size_t length = 0;
};
GiveBack giveBack;
volatile std::sig_atomic_t armed = 0;

void GiveBackNow() {
  if (!armed) return;
  armed = 0;
  int e = errno;
  for (size_t done = 0; done < giveBack.length;) {
    ssize_t n = write(giveBack.fd, giveBack.bytes + done, giveBack.length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  tcsetattr(giveBack.fd, TCSANOW, &giveBack.modes);
  errno = e;
}

}  // namespace

void GiveBackAtCrash(int fd, const termios& modes, const std::string& bytes) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    AtCrash(GiveBackNow);
  }
  armed = 0;  // the record changes while no handler may read it
  giveBack.fd = fd;
  giveBack.modes = modes;
  giveBack.length = std::min(bytes.size(), sizeof giveBack.bytes);
  std::copy_n(bytes.data(), giveBack.length, giveBack.bytes);
  armed = 1;
}

void AlsoGiveBackAtCrash(const std::string& bytes) {
  if (!armed) return;
  armed = 0;
  size_t more = std::min(bytes.size(), sizeof giveBack.bytes - giveBack.length);
  std::copy_n(bytes.data(), more, giveBack.bytes + giveBack.length);
  giveBack.length += more;
  armed = 1;
}

void NothingToGiveBackAtCrash() { armed = 0; }
