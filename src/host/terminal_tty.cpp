// Keys from a terminal while the console is a plain stream (standard output redirected, or
// --stream): the terminal is put into non-canonical mode without echo, and the bytes of
// each key are decoded here.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "machine/process.h"

namespace {

// Ctrl+Z: while the program is stopped the shell has the terminal in its own modes, and
// after `fg` keys are read raw again.
int stopFd = -1;
termios cookedModes, rawModes;
void OnStop(int) {
  int e = errno;
  if (stopFd >= 0) tcsetattr(stopFd, TCSANOW, &cookedModes);
  raise(SIGSTOP);
  if (stopFd >= 0) tcsetattr(stopFd, TCSANOW, &rawModes);
  errno = e;
}

class TtyInput final : public KeyInput {
 public:
  TtyInput(int fd, bool utf8) : fd_(fd), utf8_(utf8) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_iflag &= ~tcflag_t(IXON);  // Ctrl+S comes to us, to hold the program
    raw.c_lflag |= ISIG;             // Ctrl+C stays a signal: the process turns it into Ctrl+Break
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    changed_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    if (!changed_) return;
    cookedModes = saved_;
    rawModes = raw;
    stopFd = fd_;
    GiveBackAtCrash(fd_, saved_, {});
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
  }
  ~TtyInput() override { Shutdown(); }

  void Shutdown() override {
    if (!changed_) return;
    changed_ = false;
    NothingToGiveBackAtCrash();
    std::signal(SIGTSTP, SIG_DFL);
    stopFd = -1;
    tcsetattr(fd_, TCSANOW, &saved_);
  }

  bool Ended() const override { return ended_ && buf_.empty(); }

  void TypeCtrlZ(bool on) override {
    if (!changed_) return;
    SetSuspendKey(fd_, !on);
    tcgetattr(fd_, &rawModes);  // what a stop and `fg` bring back
  }

  bool Poll(Key& key, int timeoutMs) override {
    int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
      int64_t now = MonotonicMs();
      bool stale = ended_ || now - lastByteAt_ >= kEscapeDelayMs;
      while (!buf_.empty()) {
        size_t n = DecodeTtyKey(buf_, utf8_, stale, key);
        if (n == 0) break;
        buf_.erase(0, n);
        if (HoldsTheProgram(key)) {
          HoldUntilNextKey(*this);
          continue;
        }
        if (key.code != 0 || key.scan != 0) return true;
      }
      if (ended_) return false;
      int64_t wait = deadline - now;
      if (!buf_.empty()) wait = std::min(wait, lastByteAt_ + kEscapeDelayMs - now);
      if (wait < 0) {
        if (now >= deadline) return false;
        wait = 0;
      }
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, int(wait));
      if (r < 0 && errno == EINTR && BreakPending) return false;
      if (r <= 0) {
        if (MonotonicMs() >= deadline && (buf_.empty() || !Stale())) return false;
        continue;
      }
      char chunk[256];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      buf_.append(chunk, size_t(n));
      lastByteAt_ = MonotonicMs();
    }
  }

 private:
  bool Stale() const { return MonotonicMs() - lastByteAt_ >= kEscapeDelayMs; }

  int fd_;
  bool utf8_;
  termios saved_{};
  bool changed_ = false;
  bool ended_ = false;
  int64_t lastByteAt_ = 0;
  std::string buf_;
};

}  // namespace

void SetSuspendKey(int fd, bool on) {
  static cc_t suspend = _POSIX_VDISABLE;  // the character while it is off
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  if (on == (t.c_cc[VSUSP] != _POSIX_VDISABLE)) return;
  if (!on) suspend = t.c_cc[VSUSP];
  t.c_cc[VSUSP] = on ? suspend : _POSIX_VDISABLE;
  tcsetattr(fd, TCSANOW, &t);
}

std::unique_ptr<KeyInput> MakeTtyInput(int fd, bool utf8) { return std::make_unique<TtyInput>(fd, utf8); }
