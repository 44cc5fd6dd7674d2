#pragma once
// Child processes for tests (POSIX): a piece of code measured in a child of
// its own, and a program started with its output read through a pipe.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vq::test {

struct ChildRun {
  int status = -1;            // exit status, -1 when it did not exit normally
  int endSignal = 0;          // the signal that ended it, if one did
  std::uint64_t peakKiB = 0;  // peak resident memory
};

// Runs `body` in a forked child and reports its exit status (body's result
// as 0 or 1) and its peak resident memory.
inline ChildRun RunInChild(const std::function<bool()>& body) {
  ChildRun run;
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
  return run;
}

// A started program whose standard output and error come through one pipe;
// its standard input is /dev/null.
struct Started {
  pid_t pid = -1;
  int out = -1;
};

// Starts `arguments[0]`, looked up on PATH when it names no folder.
inline Started Spawn(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Reads the pipe to its end; with `stopAt`, only until a line equal to it
// arrived (then true).
inline bool ReadLines(int fd, std::string& text, const std::string& stopAt = {}) {
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    const std::size_t before = text.size();
    text.append(buffer, static_cast<std::size_t>(n));
    if (!stopAt.empty()) {
      const std::size_t from = before > stopAt.size() + 1 ? before - stopAt.size() - 1 : 0;
      if (text.find("\n" + stopAt + "\n", from) != std::string::npos) return true;
    }
  }
  return false;
}

// Waits for a started program: its exit status (-1 when it did not exit
// normally) and peak resident memory; the pipe is closed.
inline ChildRun Reap(Started& started) {
  ChildRun run;
  int status = 0;
  rusage usage{};
  const bool waited = ::wait4(started.pid, &status, 0, &usage) == started.pid;
  if (started.out >= 0) ::close(started.out);
  started = {};
  if (!waited) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.peakKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
  return run;
}

}  // namespace vq::test
