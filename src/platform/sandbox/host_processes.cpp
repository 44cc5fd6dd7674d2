#include "platform/sandbox/host_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/sandbox/win_path.h"

extern char** environ;

namespace vq::sandbox {

namespace fs = std::filesystem;

namespace {

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', 'T', ...), 0 when gone.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

// The target of /proc/<pid>/exe without a " (deleted)" mark, in one call
// per try: every process of the host is looked at on each listing.
std::optional<std::string> ExeLink(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);  // cut short: try again with more room
  }
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.size() > kDeleted.size() &&
      target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    target.resize(target.size() - kDeleted.size());
  return target;
}

bool Running(pid_t pid) {
  const char state = ProcessState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

}  // namespace

std::optional<fs::path> ProcessExe(pid_t pid) {
  auto exe = ExeLink(pid);
  if (!exe || !Running(pid)) return std::nullopt;
  return fs::path(std::move(*exe));
}

bool ProcessAlive(pid_t pid) { return Running(pid); }

bool ProcessStopped(pid_t pid) {
  const char state = ProcessState(pid);
  return state == 'T' || state == 't';
}

std::vector<HostProcess> ProcessesInside(const fs::path& root) {
  std::vector<HostProcess> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    // Only a process whose program lies inside has its state read.
    auto exe = ExeLink(pid);
    if (!exe) continue;
    fs::path program(std::move(*exe));
    if (IsInside(root, program) && Running(pid)) out.push_back({pid, std::move(program)});
  }
  return out;
}

bool WaitProcessGone(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (ProcessAlive(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::optional<pid_t> SpawnDetached(const SpawnRequest& request) {
  std::vector<std::string> argvText;
  argvText.push_back(request.argv0.empty() ? request.exe.filename().string() : request.argv0);
  argvText.insert(argvText.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  argv.reserve(argvText.size() + 1);
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envText;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& extra : request.extraEnv)
      if (extra.substr(0, extra.find('=')) == name) overridden = true;
    if (!overridden) envText.push_back(entry);
  }
  envText.insert(envText.end(), request.extraEnv.begin(), request.extraEnv.end());
  std::vector<char*> envp;
  envp.reserve(envText.size() + 1);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  // posix_spawn shares our memory with the child until it executes. A fork
  // would copy the page tables of this whole process and leave every page
  // copy-on-write, so each thread (the window's too) pays a fault on its
  // next write to any page, for a long while after each program start.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  const std::string logFile = request.logFile.string();
  const std::string workDir = request.workDir.string();
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  bool ready = posix_spawnattr_setflags(
                   &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
               posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  if (request.logFd >= 0) {
    ready = ready && posix_spawn_file_actions_adddup2(&actions, request.logFd, 1) == 0;
  } else {
    ready = ready && posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(),
                                                      O_WRONLY | O_CREAT | O_APPEND, 0644) == 0;
  }
  ready = ready && posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
          posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str()) == 0 &&
          posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  pid_t child = 0;
  // The engine reports a failed open, change of folder or exec as its result.
  const bool started =
      ready && posix_spawn(&child, request.exe.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (!started) return std::nullopt;
  // The program is our child now: reap it when it ends, so no zombie stays.
  std::thread([child] {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return child;
}

}  // namespace vq::sandbox
