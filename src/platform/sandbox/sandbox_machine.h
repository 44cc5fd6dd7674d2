#pragma once
// A folder on the host that plays one Windows machine (see the architecture
// notes): <root>/machine.ini, registry.db, drive_c/, windows/, services/,
// logs/ and launched.log. Nothing outside the root is ever touched, and only
// host processes whose executable lies inside the root are seen or ended.
// launched.log gets one line per program start or shell "open", tab-separated:
//   run|open <TAB> program <TAB> parameters <TAB> working folder <TAB> pid or "-"
// Started programs get VANTIQO_MACHINE (and VANTIQO_SERVICE for a service)
// in their environment; their output goes to <root>/logs/<exe name>.log.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/machine.h"
#include "platform/sandbox/beneath.h"
#include "platform/sandbox/machine_profile.h"
#include "platform/sandbox/registry_store.h"
#include "platform/sandbox/win_path.h"

namespace vq {

class SandboxMachine final : public Machine {
 public:
  // $VANTIQO_MACHINE, else $XDG_DATA_HOME/vantiqo/machine, else
  // ~/.local/share/vantiqo/machine.
  static std::filesystem::path DefaultRoot();
  // Opens the machine at `root`, creating and seeding it on first use with a
  // fresh profile (or `firstProfile` when given). Throws MachineError.
  explicit SandboxMachine(const std::filesystem::path& root,
                          const std::optional<sandbox::MachineProfile>& firstProfile = std::nullopt);
  ~SandboxMachine() override;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path LaunchLogPath() const { return root_ / "launched.log"; }
  sandbox::MachineProfile Profile() const;
  bool SetProfile(const sandbox::MachineProfile& profile);  // rewrites machine.ini
  int BeepCount() const { return beeps_.load(); }
  int AssociationNotices() const { return associationNotices_.load(); }
  // The Windows path of a host path inside the machine ("drive_x/...").
  std::optional<std::string> WindowsPathOf(const std::filesystem::path& host) const;

  // For the stand-in programs: a top-level window of class `className`
  // owned by process `pid`, and its removal.
  bool RegisterWindow(std::string_view className, pid_t pid);
  void UnregisterWindows(pid_t pid);

  // Ends every process of this machine (test tear-down); the number ended.
  int EndAllProcesses();

  // ---- Machine ----
  std::filesystem::path HostPath(std::string_view winPath) const override;
  bool FileExists(std::string_view winPath) const override;
  bool FolderExists(std::string_view winPath) const override;
  bool CreateFolder(std::string_view winPath) override;
  bool RemoveFile(std::string_view winPath) override;
  bool RemoveFolder(std::string_view winPath) override;
  bool DeleteTree(std::string_view winPath) override;
  bool CopyFileTo(std::string_view fromWinPath, std::string_view toWinPath, bool failIfExists) override;
  std::optional<std::uint32_t> GetAttributes(std::string_view winPath) const override;
  bool SetAttributes(std::string_view winPath, std::uint32_t attributes) override;
  std::vector<FolderEntry> ListFolder(std::string_view winPath) const override;
  std::string CurrentDirectory() const override;
  bool ChangeDirectory(std::string_view winPath) override;

  bool KeyExists(RegRoot root, std::string_view key) const override;
  bool CreateKey(RegRoot root, std::string_view key) override;
  std::optional<RegValue> ReadValue(RegRoot root, std::string_view key, std::string_view name) const override;
  std::optional<std::string> ReadString(RegRoot root, std::string_view key,
                                        std::string_view name) const override;
  std::optional<std::int64_t> ReadInteger(RegRoot root, std::string_view key,
                                          std::string_view name) const override;
  bool WriteString(RegRoot root, std::string_view key, std::string_view name, std::string_view text) override;
  bool WriteInteger(RegRoot root, std::string_view key, std::string_view name, std::int64_t number) override;
  bool DeleteValue(RegRoot root, std::string_view key, std::string_view name) override;
  bool DeleteKey(RegRoot root, std::string_view key) override;
  std::vector<std::string> SubKeys(RegRoot root, std::string_view key) const override;
  std::vector<RegValue> Values(RegRoot root, std::string_view key) const override;
  bool IsAdmin() const override;

  std::optional<std::string> KnownFolderPath(KnownFolder folder) const override;
  std::string TempPath() const override;
  int AnsiCodePage() const override;
  RegionalFormats UserRegionalFormats() const override;
  std::optional<std::uint32_t> VolumeSerial(char driveLetter) const override;
  std::optional<std::string> DiskSerial() const override;
  std::vector<AdapterAddress> AdapterAddresses() const override;
  std::uint64_t TickCount() const override;
  void Beep() override;

  std::vector<ProcessEntry> Processes() const override;
  std::optional<ProcessEntry> FindProcess(std::string_view exeName) const override;
  KillResult KillProcess(std::uint32_t pid) override;
  std::vector<WindowEntry> Windows() const override;
  std::optional<WindowEntry> FindWindowByClass(std::string_view className) const override;
  bool RequestWindowClose(const WindowEntry& window, std::chrono::milliseconds timeout) override;
  bool WindowExists(const WindowEntry& window) const override;

  bool RegisterService(std::string_view name, std::string_view displayName,
                       std::string_view imagePath) override;
  std::optional<ServiceEntry> FindService(std::string_view name) const override;
  std::vector<ServiceEntry> Services() const override;
  bool LaunchService(std::string_view name) override;
  bool StopService(std::string_view name) override;
  bool DeleteService(std::string_view name) override;

  bool RunCommandLine(std::string_view commandLine) override;
  bool ShellOpen(std::string_view file, std::string_view parameters, std::string_view workingFolder) override;
  void NotifyAssociationsChanged() override;
  bool CreateShellLink(std::string_view linkWinPath, std::string_view targetWinPath,
                       std::string_view workingFolder) override;

  // The host's own executable of this process (/proc/self/exe).
  std::filesystem::path RunningExecutablePath() const override;

  // A flock on <root>/installer.lock, held until this object goes.
  bool ClaimSingleInstance() override;

 private:
  std::optional<sandbox::WinPath> Parse(std::string_view winPath) const;
  std::optional<std::filesystem::path> Resolve(std::string_view winPath, bool followLast) const;
  std::string RelKey(const std::filesystem::path& host) const;
  std::uint32_t AttributesOf(const std::filesystem::path& host) const;
  bool InUse(const std::filesystem::path& host) const;
  bool DeleteTreeAt(int folderFd, const std::string& name, const std::filesystem::path& host);
  // Opens a resolved host path inside the root, never through a link that
  // leaves it (see beneath.h); -1 with errno on failure.
  int OpenInside(const std::filesystem::path& host, int flags, mode_t mode = 0) const;
  std::optional<sandbox::ParentFolder> ParentInside(const std::filesystem::path& host) const;
  bool RegWritable(RegRoot root) const;
  std::filesystem::path ServicePidFile(std::string_view name) const;
  std::optional<pid_t> ServicePid(std::string_view name) const;
  // Starts a program of the machine; its pid, or std::nullopt when none was started.
  std::optional<pid_t> StartProgram(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                    const sandbox::WinPath& workDir, std::vector<std::string> extraEnv);
  std::optional<std::filesystem::path> FindProgram(std::string_view name, const sandbox::WinPath& dir) const;
  void RecordStart(std::string_view kind, std::string_view what, std::string_view parameters,
                   std::string_view folder, std::optional<pid_t> pid);
  void Seed();

  std::filesystem::path root_;
  sandbox::UniqueFd rootFd_;
  sandbox::UniqueFd instanceGuard_;
  mutable std::mutex mutex_;  // profile_ and currentDir_
  sandbox::MachineProfile profile_;
  sandbox::WinPath currentDir_;
  std::unique_ptr<sandbox::RegistryStore> registry_;
  std::atomic<int> beeps_{0};
  std::atomic<int> associationNotices_{0};
};

// Splits a Windows command line into arguments (double quotes group, and are removed).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace vq
