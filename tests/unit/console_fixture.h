// Console state shared by the tests that use it: the console is global, so each test starts
// from a fresh process (no renderer, no input, an empty key queue) and a cleared screen in
// colour 7.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "exit_trap.h"
#include "machine/console.h"
#include "process_reset.h"

namespace console_fixture {

// Every module as at the start of the process, and the screen blank.
inline void FreshProcess() {
  ResetProcessState();
  ConsoleClear();
}

// A screen row as text, trailing blanks dropped.
inline std::string ScreenRow(int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += char(ScreenChar(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Lines from a script, as a pipe gives them: whole to a line read, a character (Enter at
// each line end) to a key read; the end of the script ends the input.
class ScriptInput final : public KeyInput {
 public:
  explicit ScriptInput(std::deque<std::string> lines) : lines_(std::move(lines)) {}
  bool Poll(Key& key, int) override {
    if (lines_.empty()) return false;
    std::string& line = lines_.front();
    key = line.empty() ? Key{13, 0x1C} : Key{uint8_t(line[0]), 0};
    if (line.empty())
      lines_.pop_front();
    else
      line.erase(0, 1);
    return true;
  }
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

}  // namespace console_fixture
