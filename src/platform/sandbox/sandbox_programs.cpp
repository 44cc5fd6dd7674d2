// Sandbox machine: processes, windows, services, program starts and shell links.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/case_fold.h"
#include "common/text.h"
#include "platform/sandbox/host_processes.h"
#include "platform/sandbox/sandbox_machine.h"
#include "platform/sandbox/shell_link.h"

namespace vq {

namespace fs = std::filesystem;
using sandbox::WinPath;

namespace {

// Runs the machine's programs as host processes, and keeps its windows and services as small files
// and registry records. RunCommandLine, ShellOpen and LaunchService all start programs through
// StartProgram; the first two also log each attempt in launched.log. A window is a file named
// after its process and class, and a service is a registry key plus a pid file while it runs.
// Neither file counts by itself: the pid must belong to a live process whose executable lies
// inside the root, so leftovers of ended programs are ignored.
constexpr std::string_view kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
constexpr std::uint32_t kWin32OwnProcess = 0x10;
// Longest wait for a process to go after a signal. StopService may spend it twice, up to 10
// seconds in all.
constexpr auto kStopWait = std::chrono::milliseconds(5000);

// Accepts plain digits only, so signs and spaces are refused. The limit of nine digits keeps the
// largest value, 999999999, below 2^31, so neither stol nor the cast can overflow.
std::optional<pid_t> ParsePid(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 9)
    return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(text)));
}

// "<pid>@<class>" names a window file under <root>/windows.
std::optional<WindowEntry> ParseWindowFile(const std::string& file) {
  // Splits at the first '@'; the pid holds digits only, so the class may contain more of them.
  // "1234@My@Class" gives pid 1234 and class "My@Class". The whole file name becomes the handle,
  // by which WindowExists finds the file again.
  const auto at = file.find('@');
  if (at == std::string::npos) return std::nullopt;
  const auto pid = ParsePid(std::string_view(file).substr(0, at));
  if (!pid) return std::nullopt;
  WindowEntry w;
  w.pid = static_cast<std::uint32_t>(*pid);
  w.className = file.substr(at + 1);
  w.handle = file;
  return w;
}

// Follows links and accepts an execute bit for owner, group or others; it does not ask whether
// this process may run the file.
bool IsExecutableFile(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// FILETIME now (100 ns since 1601-01-01).
std::uint64_t FileTimeNow() {
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  // The constant is the time from 1601 to 1970 in units of 100 ns. One second after the start of
  // 1970 is 1000000000 / 100 = 10000000 units, giving 116444736010000000.
  return static_cast<std::uint64_t>(since1970 / 100) + 116444736000000000ull;
}

}  // namespace

// Quotes may start or end inside a word, and an unclosed one runs to the end of the text. A
// backslash is an ordinary character, so it does not escape a quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> out;
  std::string current;
  // `any` records that a word has begun even if it has no characters yet. So a pair of quotes with
  // nothing between them yields an empty argument, while a run of spaces yields none.
  bool inQuotes = false, any = false;
  for (char c : commandLine) {
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

// ---- processes --------------------------------------------------------------------

std::vector<ProcessEntry> SandboxMachine::Processes() const {
  std::vector<ProcessEntry> out;
  for (const auto& p : sandbox::ProcessesInside(root_)) {
    ProcessEntry e;
    e.pid = static_cast<std::uint32_t>(p.pid);
    e.exeName = p.exe.filename().string();
    // A program inside the root but not on a drive has no Windows path; it is still listed, with
    // exeWinPath left at its default.
    if (auto wp = sandbox::WinPathOfHost(root_, p.exe)) e.exeWinPath = wp->Text();
    out.push_back(std::move(e));
  }
  return out;
}

// Compares file names without regard to case. With several instances running, the first one listed
// is returned.
std::optional<ProcessEntry> SandboxMachine::FindProcess(std::string_view exeName) const {
  for (auto& p : Processes())
    if (EqualsNoCase(p.exeName, exeName)) return p;
  return std::nullopt;
}

// Ends only processes whose executable lies inside the root; others are reported as NotFound, as
// if they did not exist.
KillResult SandboxMachine::KillProcess(std::uint32_t pid) {
  const auto id = static_cast<pid_t>(pid);
  const auto exe = sandbox::ProcessExe(id);
  // kill treats 0 and negative numbers as process groups, so an id that is not positive, such as a
  // large unsigned value after the cast, must not get past this line.
  if (id <= 0 || !exe || !sandbox::IsInside(root_, *exe)) return KillResult::NotFound;
  if (kill(id, SIGKILL) != 0) return KillResult::Failed;
  // Ended is reported only once the process is gone, so a caller can go on to replace or delete
  // its file.
  if (!sandbox::WaitProcessGone(id, kStopWait)) return KillResult::Failed;
  UnregisterWindows(id);
  return KillResult::Ended;
}

int SandboxMachine::EndAllProcesses() {
  int ended = 0;
  for (const auto& p : sandbox::ProcessesInside(root_))
    if (KillProcess(static_cast<std::uint32_t>(p.pid)) == KillResult::Ended) ++ended;
  // The services' processes were ended above, so their pid files are cleared as well.
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "services", ec), end; !ec && it != end; it.increment(ec))
    fs::remove(it->path(), ec);
  return ended;
}

// ---- windows --------------------------------------------------------------------

bool SandboxMachine::RegisterWindow(std::string_view className, pid_t pid) {
  // The class becomes part of a file name, where a slash would turn it into a path to another
  // folder.
  if (className.empty() || className.find('/') != std::string_view::npos) return false;
  // The file stays empty, because its name carries all there is to know. Registering the same pair
  // again just truncates it.
  const sandbox::UniqueFd fd(
      OpenInside(root_ / "windows" / (std::to_string(pid) + "@" + std::string(className)),
                 O_WRONLY | O_CREAT | O_TRUNC, 0644));
  return fd.Valid();
}

void SandboxMachine::UnregisterWindows(pid_t pid) {
  // The '@' belongs to the prefix: without it, pid 12 would also match the windows of pid 123.
  const std::string prefix = std::to_string(pid) + "@";
  std::error_code ec;
  // Paths are collected first, so that the folder does not change while it is being iterated.
  std::vector<fs::path> mine;
  for (fs::directory_iterator it(root_ / "windows", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) mine.push_back(it->path());
  for (const auto& p : mine) fs::remove(p, ec);
}

std::vector<WindowEntry> SandboxMachine::Windows() const {
  std::vector<WindowEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "windows", ec), end; !ec && it != end; it.increment(ec)) {
    auto w = ParseWindowFile(it->path().filename().string());
    // Files left by ended programs are skipped here but not deleted.
    if (w && WindowExists(*w)) out.push_back(std::move(*w));
  }
  // Gives a fixed order, and with it a fixed answer from FindWindowByClass. Handles compare as
  // text, so "10@Main" comes before "9@Main".
  std::sort(out.begin(), out.end(),
            [](const WindowEntry& a, const WindowEntry& b) { return a.handle < b.handle; });
  return out;
}

std::optional<WindowEntry> SandboxMachine::FindWindowByClass(std::string_view className) const {
  for (auto& w : Windows())
    if (EqualsNoCase(w.className, className)) return w;
  return std::nullopt;
}

// Needs both the window file and a live process inside the root. If the pid has since passed to a
// program outside the root, the window counts as gone.
bool SandboxMachine::WindowExists(const WindowEntry& window) const {
  std::error_code ec;
  if (window.handle.empty() || window.handle.find('/') != std::string::npos ||
      !fs::exists(root_ / "windows" / window.handle, ec))
    return false;
  const auto exe = sandbox::ProcessExe(static_cast<pid_t>(window.pid));
  return exe && sandbox::IsInside(root_, *exe);
}

// SIGTERM stands for the close request. The result tells whether the window went away within the
// timeout; a window that is already gone counts as closed. The process may still be running when
// true is returned, if it outlasts the remaining time.
bool SandboxMachine::RequestWindowClose(const WindowEntry& window, std::chrono::milliseconds timeout) {
  if (!WindowExists(window)) return true;
  const auto pid = static_cast<pid_t>(window.pid);
  if (sandbox::ProcessStopped(pid)) return false;  // a hung window does not answer
  if (kill(pid, SIGTERM) != 0) return false;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (WindowExists(window)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The close request ends the whole program; its file stays in use until the
  // process is gone, so wait for that too (within the same time).
  while (std::chrono::steady_clock::now() < until) {
    const auto exe = sandbox::ProcessExe(pid);
    if (!exe || !sandbox::IsInside(root_, *exe)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// ---- services -------------------------------------------------------------------

fs::path SandboxMachine::ServicePidFile(std::string_view name) const {
  // The name is case-folded so that "MySvc" and "mysvc" lead to the same pid file on a host file
  // system that tells them apart.
  return root_ / "services" / (FoldCase(name) + ".pid");
}

// The number in the file counts only while that process runs from inside the root, because the
// host may have given the pid to another program since. Every failure gives an empty result, which
// FindService reports as Stopped.
std::optional<pid_t> SandboxMachine::ServicePid(std::string_view name) const {
  std::ifstream in(ServicePidFile(name));
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  const auto pid = ParsePid(TrimText(text));
  if (!pid) return std::nullopt;
  const auto exe = sandbox::ProcessExe(*pid);
  if (!exe || !sandbox::IsInside(root_, *exe)) return std::nullopt;
  return pid;
}

bool SandboxMachine::RegisterService(std::string_view name, std::string_view displayName,
                                     std::string_view imagePath) {
  // The name becomes a single key below Services; a backslash would make it a nested path.
  if (!IsAdmin() || name.empty() || name.find('\\') != std::string_view::npos) return false;
  const std::string key = std::string(kServicesKey) + "\\" + std::string(name);
  if (FindService(name)) return false;
  // The chain stops at the first write that fails. The values written by then stay, but without
  // ImagePath FindService does not take the key for a service, so registering can be tried again.
  return WriteInteger(RegRoot::LocalMachine, key, "Type", kWin32OwnProcess) &&
         WriteInteger(RegRoot::LocalMachine, key, "Start", 2) &&
         WriteInteger(RegRoot::LocalMachine, key, "ErrorControl", 1) &&
         WriteString(RegRoot::LocalMachine, key, "DisplayName", displayName) &&
         WriteString(RegRoot::LocalMachine, key, "ObjectName", "LocalSystem") &&
         // Last: a record is a service once it has its image path, so other
         // processes never see one without its display name.
         WriteString(RegRoot::LocalMachine, key, "ImagePath", imagePath);
}

std::optional<ServiceEntry> SandboxMachine::FindService(std::string_view name) const {
  if (name.empty() || name.find('\\') != std::string_view::npos) return std::nullopt;
  const std::string key = std::string(kServicesKey) + "\\" + std::string(name);
  const auto type = ReadInteger(RegRoot::LocalMachine, key, "Type");
  const auto image = ReadString(RegRoot::LocalMachine, key, "ImagePath");
  // Bits 0x10 and 0x20 are the Windows types for a service in its own or in a shared process.
  // Driver types such as 1 and 2 match neither, so their keys are not reported as services.
  if (!type || !(*type & 0x30) || !image) return std::nullopt;
  const auto subkeys = SubKeys(RegRoot::LocalMachine, kServicesKey);
  ServiceEntry e;
  e.name = std::string(name);
  // Takes the spelling stored in the registry: asking for "mysvc" when the key is "MySvc" returns
  // "MySvc".
  for (const auto& k : subkeys)
    if (EqualsNoCase(k, name)) e.name = k;
  e.displayName = ReadString(RegRoot::LocalMachine, key, "DisplayName").value_or(e.name);
  e.imagePath = *image;
  e.state = ServicePid(name) ? ServiceState::Running : ServiceState::Stopped;
  return e;
}

// Not every key under Services has to be a service; those FindService rejects are left out.
std::vector<ServiceEntry> SandboxMachine::Services() const {
  std::vector<ServiceEntry> out;
  for (const auto& name : SubKeys(RegRoot::LocalMachine, kServicesKey))
    if (auto s = FindService(name)) out.push_back(std::move(*s));
  return out;
}

// Refuses a service that already runs. The first word of the image path is the program, so a path
// with spaces must be quoted, and the rest become its arguments.
bool SandboxMachine::LaunchService(std::string_view name) {
  const auto service = FindService(name);
  if (!service || service->state == ServiceState::Running) return false;
  const auto args = SplitCommandLine(service->imagePath);
  if (args.empty()) return false;
  const auto exe = Resolve(args[0], true);
  if (!exe || !IsExecutableFile(*exe)) return false;
  // The service starts in the folder of its own executable, not in the machine's current folder.
  const auto folder = sandbox::WinPathOfHost(root_, exe->parent_path());
  if (!folder) return false;
  const auto pid = StartProgram(*exe, std::vector<std::string>(args.begin() + 1, args.end()), *folder,
                                {"VANTIQO_SERVICE=" + service->name});
  if (!pid) return false;
  // This file is what makes the service count as Running from now on, and it gives StopService the
  // process to signal.
  const sandbox::UniqueFd fd(OpenInside(ServicePidFile(name), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  const std::string text = std::to_string(*pid) + "\n";
  if (fd.Valid()) {
    ssize_t ignored = write(fd.Get(), text.data(), text.size());
    (void)ignored;
  }
  return true;
}

// Asks with SIGTERM first and uses SIGKILL only if the process is still there after kStopWait. The
// result comes from a last look at the process, not from the signals.
bool SandboxMachine::StopService(std::string_view name) {
  const auto service = FindService(name);
  if (!service) return false;
  const auto pid = ServicePid(name);
  if (!pid) return false;  // not active
  kill(*pid, SIGTERM);
  if (!sandbox::WaitProcessGone(*pid, kStopWait)) {
    kill(*pid, SIGKILL);
    sandbox::WaitProcessGone(*pid, kStopWait);
  }
  std::error_code ec;
  fs::remove(ServicePidFile(name), ec);
  return !sandbox::ProcessAlive(*pid);
}

bool SandboxMachine::DeleteService(std::string_view name) {
  if (!IsAdmin() || !FindService(name)) return false;
  std::error_code ec;
  // If the file stayed, a new service registered under the same name would count as Running for as
  // long as the old process lives.
  fs::remove(ServicePidFile(name), ec);  // a running process goes on as a plain process
  return DeleteKey(RegRoot::LocalMachine, std::string(kServicesKey) + "\\" + std::string(name));
}

// ---- program starts -------------------------------------------------------------

std::optional<pid_t> SandboxMachine::StartProgram(const fs::path& exe, const std::vector<std::string>& args,
                                                  const WinPath& workDir, std::vector<std::string> extraEnv) {
  const auto cwd = sandbox::ResolveHost(root_, workDir, true);
  std::error_code ec;
  sandbox::SpawnRequest request;
  request.exe = exe;
  request.args = args;
  // A working folder that does not resolve or is not a folder does not stop the start; the program
  // then begins in drive_c.
  request.workDir = cwd && fs::is_directory(*cwd, ec) ? *cwd : root_ / "drive_c";
  request.logFile = root_ / "logs" / (exe.filename().string() + ".log");
  // Must stay open until SpawnDetached has returned, because the request carries only its number.
  // Appending keeps the output of earlier runs; programs with the same file name share one log.
  const sandbox::UniqueFd log(OpenInside(request.logFile, O_WRONLY | O_CREAT | O_APPEND, 0644));
  if (!log.Valid()) return std::nullopt;
  request.logFd = log.Get();
  // Lets the started program open this same machine through DefaultRoot.
  extraEnv.push_back("VANTIQO_MACHINE=" + root_.string());
  request.extraEnv = std::move(extraEnv);
  return sandbox::SpawnDetached(request);
}

// Tries the name as given, then with ".exe": "setup" is looked up as "setup" and as "setup.exe".
// Relative names are searched in `dir` alone, and a match without an execute bit is passed over.
std::optional<fs::path> SandboxMachine::FindProgram(std::string_view name, const WinPath& dir) const {
  for (const std::string& candidate : {std::string(name), std::string(name) + ".exe"}) {
    const auto wp = sandbox::ParseWinPath(candidate, dir);
    if (!wp) continue;
    auto host = sandbox::ResolveHost(root_, *wp, true);
    if (host && IsExecutableFile(*host)) return host;
  }
  return std::nullopt;
}

void SandboxMachine::RecordStart(std::string_view kind, std::string_view what, std::string_view parameters,
                                 std::string_view folder, std::optional<pid_t> pid) {
  std::string line = std::string(kind) + "\t" + std::string(what) + "\t" + std::string(parameters) + "\t" +
                     std::string(folder) + "\t" + (pid ? std::to_string(*pid) : std::string("-")) + "\n";
  // One write with O_APPEND keeps lines of several processes whole.
  const sandbox::UniqueFd fd(OpenInside(LaunchLogPath(), O_WRONLY | O_CREAT | O_APPEND, 0644));
  if (!fd.Valid()) return;
  ssize_t ignored = write(fd.Get(), line.data(), line.size());
  (void)ignored;
}

// Each non-empty command line is logged, whether or not a program started. The result tells
// whether the first word could be started, and cmd counts as startable in any case.
bool SandboxMachine::RunCommandLine(std::string_view commandLine) {
  const auto args = SplitCommandLine(commandLine);
  if (args.empty()) return false;
  WinPath dir;
  {
    std::lock_guard lock(mutex_);
    dir = currentDir_;
  }
  // The parameter text is the command line after its first word.
  std::string_view rest = TrimText(commandLine);
  {
    // Walks over the first word in the raw text, because SplitCommandLine drops the quotes and the
    // log should keep them. For "C:\My App\a.exe" in quotes followed by /x "y z", the rest is /x
    // "y z". With a single word, i ends at the size and the rest is empty.
    bool quoted = false;
    std::size_t i = 0;
    for (; i < rest.size(); ++i) {
      if (rest[i] == '"') quoted = !quoted;
      if (!quoted && (rest[i] == ' ' || rest[i] == '\t')) break;
    }
    rest = TrimText(rest.substr(i));
  }

  std::vector<std::string> program = args;
  const std::string first = FoldCase(args[0]);
  // Only the bare name counts; a full path to cmd.exe is looked up like any other program.
  const bool viaCmd = first == "cmd.exe" || first == "cmd";
  if (viaCmd) {
    // cmd.exe /c <program> <args>: the shell itself always starts.
    if (args.size() < 3 || !(EqualsNoCase(args[1], "/c") || EqualsNoCase(args[1], "/k"))) {
      RecordStart("run", args[0], rest, dir.Text(), std::nullopt);
      return true;
    }
    // "cmd /c tool.exe a" leaves tool.exe and a, so the inner program is started directly, without
    // a shell process.
    program.assign(args.begin() + 2, args.end());
  }
  std::optional<pid_t> pid;
  const auto exe = FindProgram(program[0], dir);
  if (exe) pid = StartProgram(*exe, std::vector<std::string>(program.begin() + 1, program.end()), dir, {});
  // The log shows the first word as typed, so after cmd the line names cmd but carries the pid of
  // the inner program, or "-" if none was started.
  RecordStart("run", args[0], rest, dir.Text(), pid);
  return viaCmd || pid.has_value();
}

// True means that the file exists, not that something was started: opening a document or a folder
// only writes a log line with "-" as pid.
bool SandboxMachine::ShellOpen(std::string_view file, std::string_view parameters,
                               std::string_view workingFolder) {
  // Copied in a block of its own so that mutex_ is free again before Resolve below, which locks it
  // through Parse.
  WinPath dir;
  {
    std::lock_guard lock(mutex_);
    dir = currentDir_;
  }
  if (!workingFolder.empty()) {
    const auto wp = sandbox::ParseWinPath(workingFolder, dir);
    // A working folder that cannot be parsed is ignored, and the current folder stays in use.
    if (wp) dir = *wp;
  }
  const auto host = Resolve(file, true);
  std::error_code ec;
  const bool exists = host && fs::exists(*host, ec);
  std::optional<pid_t> pid;
  if (exists && IsExecutableFile(*host)) pid = StartProgram(*host, SplitCommandLine(parameters), dir, {});
  RecordStart("open", file, parameters, dir.Text(), pid);
  return exists;
}

// ---- shell links ----------------------------------------------------------------

bool SandboxMachine::CreateShellLink(std::string_view linkWinPath, std::string_view targetWinPath,
                                     std::string_view workingFolder) {
  const auto link = Resolve(linkWinPath, true);
  if (!link) return false;
  std::error_code ec;
  // The folder of the link must already exist, and a folder of the link's own name is not
  // replaced. An existing link file is overwritten unless it is read-only.
  if (!fs::is_directory(link->parent_path(), ec) || fs::is_directory(*link, ec)) return false;
  if (fs::exists(*link, ec) && (AttributesOf(*link) & kAttrReadOnly)) return false;
  // The target is only parsed, so a link to a file that does not exist yet can be made; its size
  // is then left at the default.
  const auto target = Parse(targetWinPath);
  if (!target) return false;

  sandbox::ShellLinkData data;
  data.targetPath = target->Text();
  if (!workingFolder.empty()) data.workingDir = std::string(workingFolder);
  // A target on a drive the machine does not have gets the serial 0 instead of making the call
  // fail.
  data.volumeSerial = VolumeSerial(static_cast<char>(target->drive)).value_or(0);
  data.ansiCodePage = AnsiCodePage();
  data.fileTime = FileTimeNow();
  // The size is cut to its low 32 bits: a 5 GiB target (5368709120 bytes) is recorded as
  // 1073741824.
  if (const auto host = sandbox::ResolveHost(root_, *target, true); host && fs::is_regular_file(*host, ec))
    data.targetSize = static_cast<std::uint32_t>(fs::file_size(*host, ec));
  const auto bytes = sandbox::BuildShellLink(data);
  const sandbox::UniqueFd out(OpenInside(*link, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!out.Valid()) return false;
  // Goes on after partial and interrupted writes. A real failure returns false and leaves the part
  // already written in place.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(out.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vq
