#pragma once
// The one door from the core to the operating system. The core speaks Windows
// ("C:\..." paths, registry keys, service, process and window-class names);
// an implementation maps that onto a real machine. Pass a Machine& in; there
// is no global instance.
//
// Conventions of every operation:
// - Texts are UTF-8. Names (paths, keys, values, processes, classes,
//   services) compare without regard to case, as Windows does.
// - Operations report success as bool / std::optional and do not throw,
//   except HostPath, which throws MachineError for a path it refuses.
// - No operation follows a symbolic link out of the machine, at any
//   component of a path, whether the link's target exists or not: such a
//   path is refused (the operation fails). On Windows, where the machine is
//   the whole system, no write or delete goes through any link or junction.
// - A Windows path may use "\" or "/", may hold doubled separators, and is
//   resolved against CurrentDirectory() when it has no drive.
// - Method names avoid the Win32 A/W macros (DeleteFile, CopyFile,
//   CreateService, StartService, FindWindow, SetCurrentDirectory), so a
//   Win32 implementation can include <windows.h>.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

class UserInterface;

class MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- files ------------------------------------------------------------------

// Windows file attribute bits (same values as FILE_ATTRIBUTE_*).
enum FileAttribute : std::uint32_t {
  kAttrReadOnly = 0x1,
  kAttrHidden = 0x2,
  kAttrSystem = 0x4,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
  kAttrReparsePoint = 0x400,  // a symbolic link; never followed by tree walks
};

struct FolderEntry {
  std::string name;          // as stored, original letter case
  std::uint32_t attributes;  // kAttrDirectory set for a folder (not for a link)
  bool IsFolder() const { return (attributes & kAttrDirectory) != 0; }
};

// ---- registry -----------------------------------------------------------------

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };  // ClassesRoot = HKLM\SOFTWARE\Classes

enum class RegKind { String, Integer };

struct RegValue {
  std::string name;  // "" is the key's default value
  RegKind kind = RegKind::String;
  std::string text;         // String
  std::int64_t number = 0;  // Integer (REG_DWORD / REG_QWORD)
};

// ---- machine description ------------------------------------------------------

enum class KnownFolder {
  ProgramFiles,   // C:\Program Files              (CSIDL_PROGRAM_FILES)
  CommonAppData,  // C:\ProgramData                (CSIDL_COMMON_APPDATA)
  UserAppData,    // C:\Users\<user>\AppData\Roaming (CSIDL_APPDATA)
};

// The user's regional formats, read from HKCU "Control Panel\International".
struct RegionalFormats {
  std::string longTimeFormat = "HH:mm:ss";     // sTimeFormat
  std::string shortDateFormat = "yyyy-MM-dd";  // sShortDate
  std::string decimalSeparator = ",";          // sDecimal
};

using AdapterAddress = std::array<std::uint8_t, 6>;

// ---- processes, windows, services ---------------------------------------------

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string exeName;     // "UpdGUI.exe"
  std::string exeWinPath;  // "C:\Program Files\Ostrel\vantiqo\UpdGUI.exe"
};

enum class KillResult {
  NotFound,  // no such process of this machine (OpenProcess failed)
  Ended,     // terminated and gone
  Failed,    // it exists but could not be ended (TerminateProcess failed)
};

struct WindowEntry {
  std::string className;
  std::uint32_t pid = 0;  // owning process
  std::string handle;     // opaque identity of this window
};

// Values of the service manager's SERVICE_* states.
enum class ServiceState : std::uint32_t {
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
};

struct ServiceEntry {
  std::string name;         // key name, "vQUpd_SVC"
  std::string displayName;  // "vantiqo Updater Service"
  std::string imagePath;    // Windows path (with arguments) of the program
  ServiceState state = ServiceState::Stopped;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // ---- paths and files ----

  // The host file-system path of a Windows path, for libraries that open
  // files themselves (SQLCipher, libzip, mmap). Each existing component is
  // found without regard to case; missing ones keep the given spelling.
  // Throws MachineError for a path that would leave the machine ("..", a
  // UNC path, or a symbolic link on the way, the last component included,
  // whose target lies outside, whether that target exists or not).
  virtual std::filesystem::path HostPath(std::string_view winPath) const = 0;

  virtual bool FileExists(std::string_view winPath) const = 0;    // a file (not a folder)
  virtual bool FolderExists(std::string_view winPath) const = 0;  // a folder

  // One level, as CreateDirectory: fails when the parent is missing or the
  // folder already exists.
  virtual bool CreateFolder(std::string_view winPath) = 0;
  // Fails for a read-only file, a file in use (the executable of a live
  // process of this machine), a folder or a missing file. A symbolic link is
  // removed itself, never its target; where the system deletes only through
  // a link (Wine), the call fails and the link stays.
  virtual bool RemoveFile(std::string_view winPath) = 0;
  // Removes an empty folder only, as RemoveDirectory.
  virtual bool RemoveFolder(std::string_view winPath) = 0;
  // Removes a folder with everything in it, ignoring attributes, never
  // following a symbolic link; files in use stay (and so do their folders),
  // and so do links RemoveFile cannot remove. True when nothing is left.
  virtual bool DeleteTree(std::string_view winPath) = 0;
  // Copies a file (not a folder); fails when the target exists and
  // failIfExists is set, or when the target is read-only.
  virtual bool CopyFileTo(std::string_view fromWinPath, std::string_view toWinPath, bool failIfExists) = 0;

  // Attribute bits, std::nullopt when the path does not exist.
  virtual std::optional<std::uint32_t> GetAttributes(std::string_view winPath) const = 0;
  // Sets read-only / hidden / system / archive (other bits are ignored).
  virtual bool SetAttributes(std::string_view winPath, std::uint32_t attributes) = 0;

  // The entries of a folder, "." and ".." excluded, hidden and system ones
  // included. Empty when the folder does not exist.
  virtual std::vector<FolderEntry> ListFolder(std::string_view winPath) const = 0;

  // The process's current directory, a Windows path with a trailing "\".
  virtual std::string CurrentDirectory() const = 0;
  virtual bool ChangeDirectory(std::string_view winPath) = 0;

  // ---- registry ----
  // Key paths are relative to the root; a leading or trailing "\" is ignored.

  virtual bool KeyExists(RegRoot root, std::string_view key) const = 0;  // "open for reading"
  // Creates the key and every missing parent ("open, creating").
  virtual bool CreateKey(RegRoot root, std::string_view key) = 0;
  virtual std::optional<RegValue> ReadValue(RegRoot root, std::string_view key,
                                            std::string_view name) const = 0;
  // A value of the wrong kind reads as std::nullopt.
  virtual std::optional<std::string> ReadString(RegRoot root, std::string_view key,
                                                std::string_view name) const = 0;
  virtual std::optional<std::int64_t> ReadInteger(RegRoot root, std::string_view key,
                                                  std::string_view name) const = 0;
  // Writes replace the value and create the key when it is missing.
  virtual bool WriteString(RegRoot root, std::string_view key, std::string_view name,
                           std::string_view text) = 0;
  virtual bool WriteInteger(RegRoot root, std::string_view key, std::string_view name,
                            std::int64_t number) = 0;
  virtual bool DeleteValue(RegRoot root, std::string_view key, std::string_view name) = 0;
  // Deletes the key with all its subkeys and values. Fails when it is missing.
  virtual bool DeleteKey(RegRoot root, std::string_view key) = 0;
  // Names of the direct subkeys, in alphabetical order as the registry lists them.
  virtual std::vector<std::string> SubKeys(RegRoot root, std::string_view key) const = 0;
  // Values in the order they were first written.
  virtual std::vector<RegValue> Values(RegRoot root, std::string_view key) const = 0;
  // Whether the user has administrator rights (writes under HKLM/HKCR need them).
  virtual bool IsAdmin() const = 0;

  // ---- known folders and machine identifiers ----

  // Without trailing backslash; std::nullopt when it cannot be resolved.
  virtual std::optional<std::string> KnownFolderPath(KnownFolder folder) const = 0;
  // GetTempPath: with its trailing backslash.
  virtual std::string TempPath() const = 0;
  virtual int AnsiCodePage() const = 0;  // 1250 unless the machine says otherwise
  virtual RegionalFormats UserRegionalFormats() const = 0;
  // The volume serial number of a drive ('C', 'D', ...), nullopt without the drive.
  virtual std::optional<std::uint32_t> VolumeSerial(char driveLetter) const = 0;
  // The first hard disk's serial number as the disk reports it (trimmed);
  // std::nullopt when it cannot be read.
  virtual std::optional<std::string> DiskSerial() const = 0;
  virtual std::vector<AdapterAddress> AdapterAddresses() const = 0;
  // Milliseconds since some fixed moment (GetTickCount64).
  virtual std::uint64_t TickCount() const = 0;
  virtual void Beep() = 0;  // MessageBeep(MB_OK)

  // ---- processes and windows ----

  // Only processes whose executable belongs to this machine are ever seen.
  virtual std::vector<ProcessEntry> Processes() const = 0;
  // The first process whose executable name matches without regard to case.
  virtual std::optional<ProcessEntry> FindProcess(std::string_view exeName) const = 0;
  // Terminates a process of this machine and waits until it is gone.
  virtual KillResult KillProcess(std::uint32_t pid) = 0;

  // Top-level windows of the machine's running programs.
  virtual std::vector<WindowEntry> Windows() const = 0;
  virtual std::optional<WindowEntry> FindWindowByClass(std::string_view className) const = 0;
  // WM_CLOSE with SendMessageTimeout(SMTO_ABORTIFHUNG): waits at most
  // `timeout` for the window to go. True when it is gone.
  virtual bool RequestWindowClose(const WindowEntry& window, std::chrono::milliseconds timeout) = 0;
  virtual bool WindowExists(const WindowEntry& window) const = 0;

  // ---- services ----

  // Fails when the name is taken or without administrator rights.
  virtual bool RegisterService(std::string_view name, std::string_view displayName,
                               std::string_view imagePath) = 0;
  virtual std::optional<ServiceEntry> FindService(std::string_view name) const = 0;
  // Every Win32 service, in any state, as the service manager enumerates them.
  virtual std::vector<ServiceEntry> Services() const = 0;
  // Runs the image; fails when it is missing or already running.
  virtual bool LaunchService(std::string_view name) = 0;
  // The stop control: ends the service's process and waits for it. Fails when
  // the service is missing or not running.
  virtual bool StopService(std::string_view name) = 0;
  virtual bool DeleteService(std::string_view name) = 0;

  // ---- program starts (never waited on; each is recorded) ----

  // WinExec(commandLine, SW_HIDE), resolved against CurrentDirectory():
  // "cmd.exe /c vqSVC /install /silent". True when the start was accepted.
  virtual bool RunCommandLine(std::string_view commandLine) = 0;
  // ShellExecute(verb "open", file, parameters, workingFolder). An empty
  // working folder means the current directory.
  virtual bool ShellOpen(std::string_view file, std::string_view parameters,
                         std::string_view workingFolder = {}) = 0;
  // SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST).
  virtual void NotifyAssociationsChanged() = 0;

  // ---- shell links ----

  // Saves a .lnk file at linkWinPath whose target and working directory are
  // the given Windows paths. Fails when the folder of the link is missing.
  virtual bool CreateShellLink(std::string_view linkWinPath, std::string_view targetWinPath,
                               std::string_view workingFolder) = 0;

  // ---- the running program ----

  // The host path of this process's own executable file (the installer
  // copies itself into the installation folder); empty when it cannot be
  // found out.
  virtual std::filesystem::path RunningExecutablePath() const = 0;

  // ---- one installer at a time ----

  // Claims the machine-wide guard that lets one installer run at a time,
  // without waiting, and holds it while this object lives (the program
  // entries keep theirs until the process ends); programs the installer
  // starts do not inherit it, and a process that dies releases it. False
  // when another process holds it. On Windows: a named mutex in the "Global\"
  // namespace of the session manager.
  virtual bool ClaimSingleInstance() = 0;
};

// For the installer's program entries, at start-up before anything is read
// or written: claims the machine's single-instance guard, or tells the user
// that another installation is running (message "another-installation")
// and returns false, and then the program ends.
bool ClaimInstallerInstance(Machine& machine, UserInterface& ui);

// A volume serial as 8 upper-case hexadecimal digits ("0A1B2C3D").
std::string VolumeSerialText(std::uint32_t serial);

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT".
std::string_view RegRootName(RegRoot root);
std::optional<RegRoot> RegRootFromName(std::string_view name);  // also "HKLM", "HKCU", "HKCR"

}  // namespace vq
