// The zirko binary run in a directory of its own, in the background, for tests that look at
// what it leaves behind or stop it from outside.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zirko-binary-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  // Starts `zirko --no-wait --stream ARGS... p.zk` on the source, in the test's directory,
  // standard input empty, standard output and error to out.txt and err.txt, with SDL's dummy
  // audio and the environment changed by `env` ("NAME=VALUE" sets, "NAME" removes).
  void Start(const std::string& source, const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {}) {
    std::ofstream(dir_ / "p.zk", std::ios::binary) << source;
    for (const char* name : {"out.txt", "err.txt"}) std::filesystem::remove(dir_ / name);  // not the last run's
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int in = open("/dev/null", O_RDONLY), out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644),
          err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0), dup2(out, 1), dup2(err, 2);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const std::string& e : env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
          unsetenv(e.c_str());
        else
          setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
      std::vector<std::string> all = {ZIRKO_BINARY, "--no-wait", "--stream"};
      all.insert(all.end(), args.begin(), args.end());
      all.push_back("p.zk");
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(121);
    }
  }

  // True once standard output holds the text (waits at most 20 seconds).
  bool WaitForOutput(const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
      if (Read("out.txt").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits for the end; the exit code, or -1 when a signal ended the process.
  int Finish() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Signal(int sig) { kill(pid_, sig); }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  pid_t pid_ = 0;
};
