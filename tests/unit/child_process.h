// A real end of the process, looked at from outside: `child` runs in a forked child with the
// write end of a pipe, and ends it (on its return the child exits 0). The child's ways out are
// caught by no protected call: its copies of the parent's catch points are never left.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "machine/process.h"

struct ChildEnd {
  int status = -1;     // as waitpid gives it
  std::string output;  // what the child wrote to the pipe
};

template <class F>
ChildEnd RunInChild(F&& child) {
  ChildEnd end;
  int fds[2];
  if (pipe(fds) != 0) return end;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    FailureCatch::ForgetAll();
    child(fds[1]);
    std::_Exit(0);
  }
  close(fds[1]);
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) end.output.append(buffer, size_t(n));
  close(fds[0]);
  waitpid(pid, &end.status, 0);
  return end;
}
