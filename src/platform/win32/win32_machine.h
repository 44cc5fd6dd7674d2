/*
 * Implements the Machine interface with Windows API calls; the registry, service, process, window
 * and shell methods follow one pattern. Text arrives as UTF-8, is widened just before the call and
 * narrowed again in the result, while a failure becomes false, an empty list, an empty optional or
 * a KillResult. Those methods open the handles they need for a single call and keep nothing
 * between calls, so they may run in whatever order the caller likes. The exception is the
 * single-instance claim, whose mutex handle stays in the object. A WindowEntry from a listing or
 * search can be passed back later, because it is checked against the live window before use.
 */
#pragma once
// The Machine of a real Windows computer: every call goes to the Windows API
// (UTF-16) and every failure comes back as the interface's failure result.
// Windows paths are host paths here, so nothing needs mapping.
#include <windows.h>

#include "platform/machine.h"
#include "platform/win32/wide.h"

namespace vq {

class Win32Machine final : public Machine {
 public:
  Win32Machine() = default;
  ~Win32Machine() override = default;
  // Declaring the copies deleted also suppresses the implicit moves, so the object stays where it
  // was built and its mutex handle has one owner.
  Win32Machine(const Win32Machine&) = delete;
  Win32Machine& operator=(const Win32Machine&) = delete;

  // The running program's own file (GetModuleFileNameW), a Windows path.
  std::filesystem::path RunningExecutablePath() const override;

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

  // In the registry methods an empty key names the root itself: values can be read there, but
  // DeleteKey refuses it.
  bool KeyExists(RegRoot root, std::string_view key) const override;
  bool CreateKey(RegRoot root, std::string_view key) override;
  // The result is empty both for a missing value and for a type that has no RegKind, such as
  // REG_BINARY.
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
  // True means the window is gone, also when it was gone before the call. It does not promise that
  // the process has ended, as the result of that last wait is not passed on.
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

  // A named mutex in the "Global\" namespace, held until this object goes.
  bool ClaimSingleInstance() override;

 private:
  // Invalid until ClaimSingleInstance wins. It must live as long as the claim, since Windows drops
  // the mutex name when its last handle closes.
  win32::Handle instanceGuard_;
};

}  // namespace vq
