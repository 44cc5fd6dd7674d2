#pragma once
// A Win32Machine whose calls on the UI thread are timed sections of the stall
// trace, so a late gap names the machine work inside it (win32_stall --trace).
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/machine.h"
#include "win32_stall_trace.h"

namespace vq::bench {

class TracedMachine final : public Machine {
 public:
  TracedMachine(Machine& inner, StallTrace* trace) : inner_(inner), trace_(trace) {}

  std::filesystem::path HostPath(std::string_view winPath) const override {
    const Call call(*this, "HostPath", winPath);
    return inner_.HostPath(winPath);
  }
  bool FileExists(std::string_view winPath) const override {
    const Call call(*this, "FileExists", winPath);
    return inner_.FileExists(winPath);
  }
  bool FolderExists(std::string_view winPath) const override {
    const Call call(*this, "FolderExists", winPath);
    return inner_.FolderExists(winPath);
  }
  bool CreateFolder(std::string_view winPath) override {
    const Call call(*this, "CreateFolder", winPath);
    return inner_.CreateFolder(winPath);
  }
  bool RemoveFile(std::string_view winPath) override {
    const Call call(*this, "RemoveFile", winPath);
    return inner_.RemoveFile(winPath);
  }
  bool RemoveFolder(std::string_view winPath) override {
    const Call call(*this, "RemoveFolder", winPath);
    return inner_.RemoveFolder(winPath);
  }
  bool DeleteTree(std::string_view winPath) override {
    const Call call(*this, "DeleteTree", winPath);
    return inner_.DeleteTree(winPath);
  }
  bool CopyFileTo(std::string_view fromWinPath, std::string_view toWinPath, bool failIfExists) override {
    const Call call(*this, "CopyFileTo", fromWinPath);
    return inner_.CopyFileTo(fromWinPath, toWinPath, failIfExists);
  }
  std::optional<std::uint32_t> GetAttributes(std::string_view winPath) const override {
    const Call call(*this, "GetAttributes", winPath);
    return inner_.GetAttributes(winPath);
  }
  bool SetAttributes(std::string_view winPath, std::uint32_t attributes) override {
    const Call call(*this, "SetAttributes", winPath);
    return inner_.SetAttributes(winPath, attributes);
  }
  std::vector<FolderEntry> ListFolder(std::string_view winPath) const override {
    const Call call(*this, "ListFolder", winPath);
    return inner_.ListFolder(winPath);
  }
  std::string CurrentDirectory() const override {
    const Call call(*this, "CurrentDirectory", "");
    return inner_.CurrentDirectory();
  }
  bool ChangeDirectory(std::string_view winPath) override {
    const Call call(*this, "ChangeDirectory", winPath);
    return inner_.ChangeDirectory(winPath);
  }
  bool KeyExists(RegRoot root, std::string_view key) const override {
    const Call call(*this, "KeyExists", key);
    return inner_.KeyExists(root, key);
  }
  bool CreateKey(RegRoot root, std::string_view key) override {
    const Call call(*this, "CreateKey", key);
    return inner_.CreateKey(root, key);
  }
  std::optional<RegValue> ReadValue(RegRoot root, std::string_view key,
                                    std::string_view name) const override {
    const Call call(*this, "ReadValue", key);
    return inner_.ReadValue(root, key, name);
  }
  std::optional<std::string> ReadString(RegRoot root, std::string_view key,
                                        std::string_view name) const override {
    const Call call(*this, "ReadString", key);
    return inner_.ReadString(root, key, name);
  }
  std::optional<std::int64_t> ReadInteger(RegRoot root, std::string_view key,
                                          std::string_view name) const override {
    const Call call(*this, "ReadInteger", key);
    return inner_.ReadInteger(root, key, name);
  }
  bool WriteString(RegRoot root, std::string_view key, std::string_view name,
                   std::string_view text) override {
    const Call call(*this, "WriteString", key);
    return inner_.WriteString(root, key, name, text);
  }
  bool WriteInteger(RegRoot root, std::string_view key, std::string_view name, std::int64_t number) override {
    const Call call(*this, "WriteInteger", key);
    return inner_.WriteInteger(root, key, name, number);
  }
  bool DeleteValue(RegRoot root, std::string_view key, std::string_view name) override {
    const Call call(*this, "DeleteValue", key);
    return inner_.DeleteValue(root, key, name);
  }
  bool DeleteKey(RegRoot root, std::string_view key) override {
    const Call call(*this, "DeleteKey", key);
    return inner_.DeleteKey(root, key);
  }
  std::vector<std::string> SubKeys(RegRoot root, std::string_view key) const override {
    const Call call(*this, "SubKeys", key);
    return inner_.SubKeys(root, key);
  }
  std::vector<RegValue> Values(RegRoot root, std::string_view key) const override {
    const Call call(*this, "Values", key);
    return inner_.Values(root, key);
  }
  bool IsAdmin() const override {
    const Call call(*this, "IsAdmin", "");
    return inner_.IsAdmin();
  }
  std::optional<std::string> KnownFolderPath(KnownFolder folder) const override {
    const Call call(*this, "KnownFolderPath", "");
    return inner_.KnownFolderPath(folder);
  }
  std::string TempPath() const override {
    const Call call(*this, "TempPath", "");
    return inner_.TempPath();
  }
  int AnsiCodePage() const override {
    const Call call(*this, "AnsiCodePage", "");
    return inner_.AnsiCodePage();
  }
  RegionalFormats UserRegionalFormats() const override {
    const Call call(*this, "UserRegionalFormats", "");
    return inner_.UserRegionalFormats();
  }
  std::optional<std::uint32_t> VolumeSerial(char driveLetter) const override {
    const Call call(*this, "VolumeSerial", "");
    return inner_.VolumeSerial(driveLetter);
  }
  std::optional<std::string> DiskSerial() const override {
    const Call call(*this, "DiskSerial", "");
    return inner_.DiskSerial();
  }
  std::vector<AdapterAddress> AdapterAddresses() const override {
    const Call call(*this, "AdapterAddresses", "");
    return inner_.AdapterAddresses();
  }
  std::uint64_t TickCount() const override {
    const Call call(*this, "TickCount", "");
    return inner_.TickCount();
  }
  void Beep() override {
    const Call call(*this, "Beep", "");
    inner_.Beep();
  }
  std::vector<ProcessEntry> Processes() const override {
    const Call call(*this, "Processes", "");
    return inner_.Processes();
  }
  std::optional<ProcessEntry> FindProcess(std::string_view exeName) const override {
    const Call call(*this, "FindProcess", exeName);
    return inner_.FindProcess(exeName);
  }
  KillResult KillProcess(std::uint32_t pid) override {
    const Call call(*this, "KillProcess", "");
    return inner_.KillProcess(pid);
  }
  std::vector<WindowEntry> Windows() const override {
    const Call call(*this, "Windows", "");
    return inner_.Windows();
  }
  std::optional<WindowEntry> FindWindowByClass(std::string_view className) const override {
    const Call call(*this, "FindWindowByClass", className);
    return inner_.FindWindowByClass(className);
  }
  bool RequestWindowClose(const WindowEntry& window, std::chrono::milliseconds timeout) override {
    const Call call(*this, "RequestWindowClose", "");
    return inner_.RequestWindowClose(window, timeout);
  }
  bool WindowExists(const WindowEntry& window) const override {
    const Call call(*this, "WindowExists", "");
    return inner_.WindowExists(window);
  }
  bool RegisterService(std::string_view name, std::string_view displayName,
                       std::string_view imagePath) override {
    const Call call(*this, "RegisterService", name);
    return inner_.RegisterService(name, displayName, imagePath);
  }
  std::optional<ServiceEntry> FindService(std::string_view name) const override {
    const Call call(*this, "FindService", name);
    return inner_.FindService(name);
  }
  std::vector<ServiceEntry> Services() const override {
    const Call call(*this, "Services", "");
    return inner_.Services();
  }
  bool LaunchService(std::string_view name) override {
    const Call call(*this, "LaunchService", name);
    return inner_.LaunchService(name);
  }
  bool StopService(std::string_view name) override {
    const Call call(*this, "StopService", name);
    return inner_.StopService(name);
  }
  bool DeleteService(std::string_view name) override {
    const Call call(*this, "DeleteService", name);
    return inner_.DeleteService(name);
  }
  bool RunCommandLine(std::string_view commandLine) override {
    const Call call(*this, "RunCommandLine", commandLine);
    return inner_.RunCommandLine(commandLine);
  }
  bool ShellOpen(std::string_view file, std::string_view parameters,
                 std::string_view workingFolder) override {
    const Call call(*this, "ShellOpen", file);
    return inner_.ShellOpen(file, parameters, workingFolder);
  }
  void NotifyAssociationsChanged() override {
    const Call call(*this, "NotifyAssociationsChanged", "");
    inner_.NotifyAssociationsChanged();
  }
  bool CreateShellLink(std::string_view linkWinPath, std::string_view targetWinPath,
                       std::string_view workingFolder) override {
    const Call call(*this, "CreateShellLink", linkWinPath);
    return inner_.CreateShellLink(linkWinPath, targetWinPath, workingFolder);
  }
  std::filesystem::path RunningExecutablePath() const override {
    const Call call(*this, "RunningExecutablePath", "");
    return inner_.RunningExecutablePath();
  }
  bool ClaimSingleInstance() override {
    const Call call(*this, "ClaimSingleInstance", "");
    return inner_.ClaimSingleInstance();
  }

 private:
  // A section for a call made on the thread that made the machine; other
  // threads' calls stall no loop.
  class Call {
   public:
    Call(const TracedMachine& machine, std::string_view call, std::string_view arg) {
      if (!machine.trace_ || std::this_thread::get_id() != machine.ui_) return;
      std::string label = "machine " + std::string(call);
      if (!arg.empty()) label += "(" + std::string(arg.substr(0, 48)) + ")";
      trace_.emplace(*machine.trace_, std::move(label));
    }

   private:
    std::optional<StallTrace::Section> trace_;
  };

  Machine& inner_;
  StallTrace* trace_;
  std::thread::id ui_ = std::this_thread::get_id();
};

}  // namespace vq::bench
