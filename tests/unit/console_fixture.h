// Console state shared by the tests that use it: the console is global, so each test starts
// from no renderer, no input, an empty key queue and a cleared screen in colour 7.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/process.h"
#include "devices/console.h"

namespace console_fixture {

inline void ResetConsole() {
  ConsoleAttach(nullptr, nullptr);
  Key k;
  while (ConsolePeekKey(k)) ConsoleWaitKey();
  ConsoleReadKey();  // takes a scan code still owed; without one it reads the end of input
  ConsoleSetColour(7);
  ConsoleClear();
}

// A screen row as text, trailing blanks dropped.
inline std::string ScreenRow(int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += char(ScreenChar(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whole lines from a script, as a pipe gives them; the end of the script ends the input.
class ScriptInput final : public KeyInput {
 public:
  explicit ScriptInput(std::deque<std::string> lines) : lines_(std::move(lines)) {}
  bool Poll(Key&, int) override { return false; }
  bool WholeLines() const override { return true; }
  bool Ended() const override { return lines_.empty(); }
  std::string ReadWholeLine() override {
    if (lines_.empty()) return {};
    std::string line = lines_.front();
    lines_.pop_front();
    return line;
  }

 private:
  std::deque<std::string> lines_;
};

// Runs fatal paths without ending the test binary: the exit code comes back as a throw.
struct ExitCalled {
  int code;
};
class TrapExit {
 public:
  TrapExit() {
    ExitTrap = [](int code) { throw ExitCalled{code}; };
  }
  ~TrapExit() { ExitTrap = nullptr; }
};

}  // namespace console_fixture
