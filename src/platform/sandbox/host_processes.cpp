#include "platform/sandbox/host_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

}  // namespace

std::optional<fs::path> ProcessExe(pid_t pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  std::string s = exe.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (s.size() > kDeleted.size() && s.compare(s.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    s.resize(s.size() - kDeleted.size());
  const char state = ProcessState(pid);
  if (state == 0 || state == 'Z' || state == 'X') return std::nullopt;
  return fs::path(s);
}

bool ProcessAlive(pid_t pid) {
  const char state = ProcessState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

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
    const auto exe = ProcessExe(pid);
    if (exe && IsInside(root, *exe)) out.push_back({pid, *exe});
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

namespace {

// In the child between fork and exec. close_range is one call where the
// kernel has it; closing every number up to the limit costs thousands of
// failing calls per started program.
void CloseFrom(int first, int keep, int limit) {
  const auto closeRange = [](int lo, int hi) {
    return lo > hi || close_range(static_cast<unsigned>(lo), static_cast<unsigned>(hi), 0) == 0;
  };
  const bool done = keep >= first ? closeRange(first, keep - 1) && closeRange(keep + 1, limit - 1)
                                  : closeRange(first, limit - 1);
  if (done) return;
  for (int fd = first; fd < limit; ++fd)
    if (fd != keep) close(fd);
}

bool ReadAll(int fd, void* buf, std::size_t size) {
  auto* p = static_cast<char*>(buf);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<pid_t> SpawnDetached(const SpawnRequest& request) {
  // Everything the child needs is prepared before fork: only async-signal-safe
  // calls may follow it in a threaded process.
  const std::string exe = request.exe.string();
  const std::string workDir = request.workDir.string();
  const std::string logFile = request.logFile.string();
  const int logFd = request.logFd;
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

  rlimit lim{};
  const int fdLimit =
      getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? static_cast<int>(lim.rlim_cur) : 65536;

  int pipeFd[2];
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return std::nullopt;

  const pid_t middle = fork();
  if (middle < 0) {
    close(pipeFd[0]);
    close(pipeFd[1]);
    return std::nullopt;
  }
  if (middle == 0) {
    close(pipeFd[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild < 0) _exit(1);
    if (grandchild > 0) {
      ssize_t ignored = write(pipeFd[1], &grandchild, sizeof grandchild);
      (void)ignored;
      _exit(0);
    }
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = 0;
    const int devnull = open("/dev/null", O_RDONLY);
    const int log = logFd >= 0 ? logFd : open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (devnull < 0 || log < 0 || dup2(devnull, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0 ||
        chdir(workDir.c_str()) != 0) {
      err = errno ? errno : EIO;
    } else {
      CloseFrom(3, pipeFd[1], fdLimit);
      execve(exe.c_str(), argv.data(), envp.data());
      err = errno;
    }
    ssize_t ignored = write(pipeFd[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }

  close(pipeFd[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t child = 0;
  std::optional<pid_t> result;
  if (ReadAll(pipeFd[0], &child, sizeof child)) {
    int err = 0;
    // End of file without an error number: exec succeeded (the pipe closed on exec).
    if (!ReadAll(pipeFd[0], &err, sizeof err)) result = child;
  }
  close(pipeFd[0]);
  return result;
}

}  // namespace vq::sandbox
