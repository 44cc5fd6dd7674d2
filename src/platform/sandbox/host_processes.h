#pragma once
// Host processes as the sandbox sees them: found through /proc, started
// detached (own session, output to a log file, never waited on).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vq::sandbox {

struct HostProcess {
  pid_t pid = 0;
  std::filesystem::path exe;  // what /proc/<pid>/exe names
};

// Live (not zombie) processes whose executable lies inside `root` (canonical).
std::vector<HostProcess> ProcessesInside(const std::filesystem::path& root);
// The executable of a live process, std::nullopt when it is gone, a zombie or unreadable.
std::optional<std::filesystem::path> ProcessExe(pid_t pid);
bool ProcessAlive(pid_t pid);
// A process stopped by a signal does not answer (SMTO_ABORTIFHUNG).
bool ProcessStopped(pid_t pid);
// Polls until the process is gone; true when it went within `timeout`.
bool WaitProcessGone(pid_t pid, std::chrono::milliseconds timeout);

struct SpawnRequest {
  std::filesystem::path exe;
  std::vector<std::string> args;  // argv[1..]
  std::string argv0;              // shown name, exe's file name when empty
  std::filesystem::path workDir;
  std::filesystem::path logFile;      // stdout and stderr, appended
  int logFd = -1;                     // opened by the caller; used instead of logFile when set
  std::vector<std::string> extraEnv;  // "NAME=value", added to (and overriding) ours
};

// Starts the program in its own session, reaped by a thread of ours when it
// ends, so no zombie is left. Returns its pid, or std::nullopt when it could
// not be executed.
std::optional<pid_t> SpawnDetached(const SpawnRequest& request);

}  // namespace vq::sandbox
