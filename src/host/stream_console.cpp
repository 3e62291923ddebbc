#include "host/stream_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/screen_text.h"
#include "machine/cp866.h"
#include "machine/process.h"

namespace {

constexpr char kTextEnd = 26;

void WriteAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // output never fails: a closed pipe loses the text
    }
    done += size_t(n);
  }
}

class StreamRenderer final : public ConsoleRenderer {
 public:
  StreamRenderer(int fd, bool utf8, bool colour) : fd_(fd), utf8_(utf8), colour_(colour) {}

  void Written(uint8_t byte) override {
    if (byte == 13) {
      if (pendingCr_) Put('\r');
      pendingCr_ = true;
    } else if (byte == 10) {
      pendingCr_ = false;  // CR LF is one line end
      Put('\n');
    } else if (byte == 7 || byte == 8) {
      Begin();
      Put(char(byte));
    } else {
      WrittenText(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    }
  }

  void WrittenText(std::string_view bytes) override {
    // Most often nothing is held back, the colour is shown, the buffer has room and the
    // bytes are ASCII.
    bool begun = !pendingCr_ && (!colour_ || shownAttr_ == Screen.colour);
    if (!begun || bytes.size() > sizeof out_ - used_ || !PutAscii(bytes)) PutAnyText(bytes);
  }

  // CR LF: after a CR held back, that one stands alone.
  void LineEnded() override {
    if (pendingCr_) Put('\r');
    pendingCr_ = false;
    Put('\n');
  }

  // ASCII that shows as it is in either charset: most often it goes straight in.
  void WrittenNumberLine(std::string_view text) override {
    if (pendingCr_ || (colour_ && shownAttr_ != Screen.colour) || text.size() >= sizeof out_ - used_) {
      WrittenText(text);
      return LineEnded();
    }
    // At most 11 bytes: two copies of 8 or 4 that overlap, rather than a call.
    char* to = out_ + used_;
    const char* from = text.data();
    size_t n = text.size();
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
    to[n] = '\n';
    used_ += n + 1;
  }

  void Refresh() override { Flush(); }

  void Shutdown() override {
    if (pendingCr_) Put('\r');
    pendingCr_ = false;
    if (colour_ && shownAttr_ >= 0) Put("\x1b[0m");
    Flush();
  }

 private:
  // Copies bytes that fit into the buffer, and keeps them there when the stream takes them
  // as they are or they are all ASCII but the control bytes, their own glyphs in UTF-8.
  // Checked as they are copied, without stopping at the first other byte: a loop without
  // an exit copies and checks many bytes at a time.
  bool PutAscii(std::string_view bytes) {
    char* to = out_ + used_;
    uint8_t others = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      uint8_t b = uint8_t(bytes[i]);
      to[i] = char(b);
      others |= b < 0x20 || b >= 0x7F;
    }
    if (others && utf8_) return false;
    used_ += bytes.size();
    return true;
  }

  // Text the short way in WrittenText did not take: after what Begin owes, in glyphs when
  // it has other bytes than ASCII, with room made or written straight out.
  [[gnu::noinline]] void PutAnyText(std::string_view bytes) {
    Begin();
    if (bytes.size() > sizeof out_ - used_) Flush();
    if (bytes.size() > sizeof out_ || !PutAscii(bytes)) PutGlyphs(bytes);
  }

  // Before a byte that shows: a CR held back is no line end after all, and the colour.
  void Begin() {
    if (pendingCr_) {
      pendingCr_ = false;
      Put('\r');
    }
    if (colour_ && shownAttr_ != Screen.colour) {
      std::string escape;
      AppendColourEscape(escape, Screen.colour, false);
      Put(escape);
      shownAttr_ = Screen.colour;
    }
  }

  // Each byte as its glyph in UTF-8 (or as it is), however long the text.
  void PutGlyphs(std::string_view bytes) {
    if (!utf8_) return Put(bytes);
    std::string text;
    for (char b : bytes) AppendUtf8(text, Cp866Glyph(uint8_t(b)));
    Put(text);
  }

  void Put(char c) {
    if (used_ == sizeof out_) Flush();
    out_[used_++] = c;
  }
  void Put(std::string_view bytes) {
    if (bytes.size() > sizeof out_ - used_) {
      Flush();
      if (bytes.size() > sizeof out_) return WriteAll(fd_, bytes.data(), bytes.size());
    }
    std::memcpy(out_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  [[gnu::noinline]] void Flush() {
    WriteAll(fd_, out_, used_);
    used_ = 0;
  }

  int fd_;
  bool utf8_, colour_;
  bool pendingCr_ = false;
  int shownAttr_ = -1;
  char out_[1 << 16];  // what the stream has yet to receive
  size_t used_ = 0;
};

class StreamInput final : public KeyInput {
 public:
  StreamInput(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}

  bool Poll(Key& key, int timeoutMs) override {
    for (;;) {
      if (TakeKey(key)) return true;
      if (ended_) return false;
      if (!Fill(timeoutMs)) return false;
    }
  }
  bool WholeLines() const override { return true; }
  bool Ended() const override { return ended_ && buf_.empty(); }

  std::string ReadWholeLine() override {
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos || ended_) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl == std::string::npos ? buf_.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return utf8_ ? Utf8ToCp866(line) : line;
      }
      FillOrBreak();
    }
  }

  std::string ReadText() override {
    for (;;) {
      size_t end = buf_.find(kTextEnd);
      if (end != std::string::npos || ended_) {
        std::string text = buf_.substr(0, end);
        buf_.erase(0, end == std::string::npos ? buf_.size() : end + 1);
        return text;
      }
      FillOrBreak();
    }
  }

 private:
  // Reads more bytes, waiting at most timeoutMs (-1: until some come). False on timeout.
  bool Fill(int timeoutMs) {
    for (;;) {
      if (timeoutMs >= 0) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, timeoutMs);
        if (r == 0) return false;
        if (r < 0 && errno == EINTR) {
          if (BreakPending) return false;
          continue;
        }
      }
      char chunk[4096];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        if (BreakPending) return false;
        continue;
      }
      if (n <= 0) {
        ended_ = true;
        return true;
      }
      buf_.append(chunk, size_t(n));
      return true;
    }
  }

  // Waits for more bytes; Ctrl+C (or SIGTERM) while waiting ends the process, unless the
  // debugger takes the Ctrl+C (the caller then waits again).
  void FillOrBreak() {
    if (!Fill(-1) && BreakPending) TakePendingSignal();
  }

  bool TakeKey(Key& key) {
    if (buf_.empty()) return false;
    unsigned char b = buf_[0];
    if (b == '\n' || b == '\r') {  // Enter, whichever line end the input uses
      size_t len = (b == '\r' && buf_.size() > 1 && buf_[1] == '\n') ? 2 : 1;
      if (b == '\r' && buf_.size() == 1 && !ended_) {
        // Wait a moment for a possible LF so CR LF reads as one Enter.
        Fill(20);
        len = (buf_.size() > 1 && buf_[1] == '\n') ? 2 : 1;
      }
      buf_.erase(0, len);
      key = Key{13, 0x1C};
      return true;
    }
    if (utf8_ && b >= 0x80) {
      size_t i = 0;
      char32_t c;
      int n = DecodeUtf8(buf_, i, c);
      if (n < 0 && buf_.size() < 4 && !ended_) return false;  // sequence not complete yet
      if (n > 0) {
        int cp = UnicodeToCp866(c);
        buf_.erase(0, size_t(n));
        if (cp < 0) return TakeKey(key);
        key = Key{uint8_t(cp), 0};
        return true;
      }
    }
    buf_.erase(0, 1);
    key = Key{b, 0};
    return true;
  }

  int fd_;
  bool utf8_;
  bool ended_ = false;
  std::string buf_;
};

}  // namespace

std::unique_ptr<ConsoleRenderer> MakeStreamRenderer(int fd, bool utf8, bool colour) {
  return std::make_unique<StreamRenderer>(fd, utf8, colour);
}

std::unique_ptr<KeyInput> MakeStreamInput(int fd, bool utf8) { return std::make_unique<StreamInput>(fd, utf8); }
