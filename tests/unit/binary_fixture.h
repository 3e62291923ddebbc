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

  // Starts `zirko --no-wait --stream ARGS... p.zk` on the source, in the test's directory
  // (p.zk is written there; program_ names another program to run instead), with
  // standard input from stdin_ (empty unless a test names a file), standard output and
  // error to out.txt and err.txt, with SDL's dummy audio and the environment changed by
  // `env` ("NAME=VALUE" sets, "NAME" removes). A named pipe p.zk stays as it is.
  void Start(const std::string& source, const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {}) {
    if (!std::filesystem::is_fifo(dir_ / "p.zk")) std::ofstream(dir_ / "p.zk", std::ios::binary) << source;
    for (const char* name : {"out.txt", "err.txt"}) std::filesystem::remove(dir_ / name);  // not the last run's
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int in = open(stdin_.c_str(), O_RDONLY), out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644),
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
      all.push_back(program_);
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

  // Waits for the end; the exit code, or -1 when a signal ended the process. After
  // `seconds`, a process still running is killed: -2.
  int Finish(int seconds = 120) {
    int status = 0;
    for (int i = 0; waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      if (i == seconds * 100) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Signal(int sig) { kill(pid_, sig); }

  // True once the process sleeps, as in a wait for input (waits at most 20 seconds).
  bool WaitUntilAsleep() const {
    for (int i = 0; i < 2000; ++i) {
      std::string stat = ReadFrom("/proc/" + std::to_string(pid_) + "/stat");
      size_t close = stat.rfind(')');
      if (close != std::string::npos && stat.compare(close, 3, ") S") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string Read(const std::string& name) const { return ReadFrom(dir_ / name); }
  static std::string ReadFrom(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::string stdin_ = "/dev/null";
  std::string program_ = "p.zk";  // the name given last on the command line
  pid_t pid_ = 0;
};
