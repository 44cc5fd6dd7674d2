#pragma once
// The peak resident memory a piece of code takes, measured in a child process
// of its own (POSIX: fork and wait4).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace vq::test {

struct ChildRun {
  int status = -1;            // exit status, -1 when it did not exit normally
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

}  // namespace vq::test
