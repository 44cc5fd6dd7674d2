/*
 * Wraps a Machine so that a test or benchmark can watch its use from outside. An override opens an
 * Entry guard, forwards its arguments unchanged and hands back the inner result. The guard does
 * the shared work: its constructor records the calling thread and runs the before hook, its
 * destructor runs the after hook and takes the thread out again. The per-thread counts live behind
 * one mutex. The hooks are public fields without a lock, so set them before a second thread uses
 * the machine.
 */
#pragma once
// A machine that passes every call to another one, calls a hook before and
// after each (a test can hold a step there, a benchmark time it) and notes
// when two threads used it at once.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/machine.h"

namespace vq::test {

class WatchedMachine final : public Machine {
 public:
  // Keeps only a reference, so the inner machine must outlive this object. Calls that the inner
  // machine makes to its own methods do not pass through here and reach no hook.
  explicit WatchedMachine(Machine& inner) : inner_(inner) {}

  // Called before each call with its name and first text argument ("" when none).
  std::function<void(std::string_view call, std::string_view arg)> before;
  // Called after each call, however it ended, on the same thread.
  std::function<void()> after;
  // True once a call began while another thread was inside one.
  bool Overlapped() const { return overlapped_.load(); }

  std::filesystem::path HostPath(std::string_view winPath) const override {
    // The guard must be a named local. An unnamed temporary would be destroyed at its semicolon,
    // so the after hook would run before the inner call began. As a local it dies once the return
    // value is made, and also when the inner call throws.
    const Entry entry(*this, "HostPath", winPath);
    return inner_.HostPath(winPath);
  }
  bool FileExists(std::string_view winPath) const override {
    const Entry entry(*this, "FileExists", winPath);
    return inner_.FileExists(winPath);
  }
  bool FolderExists(std::string_view winPath) const override {
    const Entry entry(*this, "FolderExists", winPath);
    return inner_.FolderExists(winPath);
  }
  bool CreateFolder(std::string_view winPath) override {
    const Entry entry(*this, "CreateFolder", winPath);
    return inner_.CreateFolder(winPath);
  }
  bool RemoveFile(std::string_view winPath) override {
    const Entry entry(*this, "RemoveFile", winPath);
    return inner_.RemoveFile(winPath);
  }
  bool RemoveFolder(std::string_view winPath) override {
    const Entry entry(*this, "RemoveFolder", winPath);
    return inner_.RemoveFolder(winPath);
  }
  bool DeleteTree(std::string_view winPath) override {
    const Entry entry(*this, "DeleteTree", winPath);
    return inner_.DeleteTree(winPath);
  }
  bool CopyFileTo(std::string_view fromWinPath, std::string_view toWinPath, bool failIfExists) override {
    // The hook learns the source path only; the target and failIfExists are not reported.
    const Entry entry(*this, "CopyFileTo", fromWinPath);
    return inner_.CopyFileTo(fromWinPath, toWinPath, failIfExists);
  }
  std::optional<std::uint32_t> GetAttributes(std::string_view winPath) const override {
    const Entry entry(*this, "GetAttributes", winPath);
    return inner_.GetAttributes(winPath);
  }
  bool SetAttributes(std::string_view winPath, std::uint32_t attributes) override {
    const Entry entry(*this, "SetAttributes", winPath);
    return inner_.SetAttributes(winPath, attributes);
  }
  std::vector<FolderEntry> ListFolder(std::string_view winPath) const override {
    const Entry entry(*this, "ListFolder", winPath);
    return inner_.ListFolder(winPath);
  }
  std::string CurrentDirectory() const override {
    // With no text argument to report, the hook gets an empty string and must tell such calls
    // apart by name.
    const Entry entry(*this, "CurrentDirectory", "");
    return inner_.CurrentDirectory();
  }
  bool ChangeDirectory(std::string_view winPath) override {
    const Entry entry(*this, "ChangeDirectory", winPath);
    return inner_.ChangeDirectory(winPath);
  }
  bool KeyExists(RegRoot root, std::string_view key) const override {
    const Entry entry(*this, "KeyExists", key);
    return inner_.KeyExists(root, key);
  }
  bool CreateKey(RegRoot root, std::string_view key) override {
    const Entry entry(*this, "CreateKey", key);
    return inner_.CreateKey(root, key);
  }
  std::optional<RegValue> ReadValue(RegRoot root, std::string_view key,
                                    std::string_view name) const override {
    // Registry calls report the key alone, so a hook cannot tell two value names under one key
    // apart, nor the same key under two roots.
    const Entry entry(*this, "ReadValue", key);
    return inner_.ReadValue(root, key, name);
  }
  std::optional<std::string> ReadString(RegRoot root, std::string_view key,
                                        std::string_view name) const override {
    const Entry entry(*this, "ReadString", key);
    return inner_.ReadString(root, key, name);
  }
  std::optional<std::int64_t> ReadInteger(RegRoot root, std::string_view key,
                                          std::string_view name) const override {
    const Entry entry(*this, "ReadInteger", key);
    return inner_.ReadInteger(root, key, name);
  }
  bool WriteString(RegRoot root, std::string_view key, std::string_view name,
                   std::string_view text) override {
    const Entry entry(*this, "WriteString", key);
    return inner_.WriteString(root, key, name, text);
  }
  bool WriteInteger(RegRoot root, std::string_view key, std::string_view name, std::int64_t number) override {
    const Entry entry(*this, "WriteInteger", key);
    return inner_.WriteInteger(root, key, name, number);
  }
  bool DeleteValue(RegRoot root, std::string_view key, std::string_view name) override {
    const Entry entry(*this, "DeleteValue", key);
    return inner_.DeleteValue(root, key, name);
  }
  bool DeleteKey(RegRoot root, std::string_view key) override {
    const Entry entry(*this, "DeleteKey", key);
    return inner_.DeleteKey(root, key);
  }
  std::vector<std::string> SubKeys(RegRoot root, std::string_view key) const override {
    const Entry entry(*this, "SubKeys", key);
    return inner_.SubKeys(root, key);
  }
  std::vector<RegValue> Values(RegRoot root, std::string_view key) const override {
    const Entry entry(*this, "Values", key);
    return inner_.Values(root, key);
  }
  bool IsAdmin() const override {
    const Entry entry(*this, "IsAdmin", "");
    return inner_.IsAdmin();
  }
  std::optional<std::string> KnownFolderPath(KnownFolder folder) const override {
    const Entry entry(*this, "KnownFolderPath", "");
    return inner_.KnownFolderPath(folder);
  }
  std::string TempPath() const override {
    const Entry entry(*this, "TempPath", "");
    return inner_.TempPath();
  }
  int AnsiCodePage() const override {
    const Entry entry(*this, "AnsiCodePage", "");
    return inner_.AnsiCodePage();
  }
  RegionalFormats UserRegionalFormats() const override {
    const Entry entry(*this, "UserRegionalFormats", "");
    return inner_.UserRegionalFormats();
  }
  std::optional<std::uint32_t> VolumeSerial(char driveLetter) const override {
    // The drive letter is a char, not a string, so it is not reported; the same goes for the enum
    // and number arguments of other calls.
    const Entry entry(*this, "VolumeSerial", "");
    return inner_.VolumeSerial(driveLetter);
  }
  std::optional<std::string> DiskSerial() const override {
    const Entry entry(*this, "DiskSerial", "");
    return inner_.DiskSerial();
  }
  std::vector<AdapterAddress> AdapterAddresses() const override {
    const Entry entry(*this, "AdapterAddresses", "");
    return inner_.AdapterAddresses();
  }
  std::uint64_t TickCount() const override {
    const Entry entry(*this, "TickCount", "");
    return inner_.TickCount();
  }
  void Beep() override {
    const Entry entry(*this, "Beep", "");
    inner_.Beep();
  }
  std::vector<ProcessEntry> Processes() const override {
    const Entry entry(*this, "Processes", "");
    return inner_.Processes();
  }
  std::optional<ProcessEntry> FindProcess(std::string_view exeName) const override {
    const Entry entry(*this, "FindProcess", exeName);
    return inner_.FindProcess(exeName);
  }
  KillResult KillProcess(std::uint32_t pid) override {
    const Entry entry(*this, "KillProcess", "");
    return inner_.KillProcess(pid);
  }
  std::vector<WindowEntry> Windows() const override {
    const Entry entry(*this, "Windows", "");
    return inner_.Windows();
  }
  std::optional<WindowEntry> FindWindowByClass(std::string_view className) const override {
    const Entry entry(*this, "FindWindowByClass", className);
    return inner_.FindWindowByClass(className);
  }
  bool RequestWindowClose(const WindowEntry& window, std::chrono::milliseconds timeout) override {
    const Entry entry(*this, "RequestWindowClose", "");
    return inner_.RequestWindowClose(window, timeout);
  }
  bool WindowExists(const WindowEntry& window) const override {
    const Entry entry(*this, "WindowExists", "");
    return inner_.WindowExists(window);
  }
  bool RegisterService(std::string_view name, std::string_view displayName,
                       std::string_view imagePath) override {
    // Of the three texts only the service name is passed, as in the other calls on one service, so
    // one hook can follow a service from registration to deletion.
    const Entry entry(*this, "RegisterService", name);
    return inner_.RegisterService(name, displayName, imagePath);
  }
  std::optional<ServiceEntry> FindService(std::string_view name) const override {
    const Entry entry(*this, "FindService", name);
    return inner_.FindService(name);
  }
  std::vector<ServiceEntry> Services() const override {
    const Entry entry(*this, "Services", "");
    return inner_.Services();
  }
  bool LaunchService(std::string_view name) override {
    const Entry entry(*this, "LaunchService", name);
    return inner_.LaunchService(name);
  }
  bool StopService(std::string_view name) override {
    const Entry entry(*this, "StopService", name);
    return inner_.StopService(name);
  }
  bool DeleteService(std::string_view name) override {
    const Entry entry(*this, "DeleteService", name);
    return inner_.DeleteService(name);
  }
  bool RunCommandLine(std::string_view commandLine) override {
    const Entry entry(*this, "RunCommandLine", commandLine);
    return inner_.RunCommandLine(commandLine);
  }
  bool ShellOpen(std::string_view file, std::string_view parameters,
                 std::string_view workingFolder) override {
    const Entry entry(*this, "ShellOpen", file);
    return inner_.ShellOpen(file, parameters, workingFolder);
  }
  void NotifyAssociationsChanged() override {
    const Entry entry(*this, "NotifyAssociationsChanged", "");
    inner_.NotifyAssociationsChanged();
  }
  bool CreateShellLink(std::string_view linkWinPath, std::string_view targetWinPath,
                       std::string_view workingFolder) override {
    const Entry entry(*this, "CreateShellLink", linkWinPath);
    return inner_.CreateShellLink(linkWinPath, targetWinPath, workingFolder);
  }
  std::filesystem::path RunningExecutablePath() const override {
    const Entry entry(*this, "RunningExecutablePath", "");
    return inner_.RunningExecutablePath();
  }
  bool ClaimSingleInstance() override {
    const Entry entry(*this, "ClaimSingleInstance", "");
    return inner_.ClaimSingleInstance();
  }

 private:
  // One call in progress, for the overlap check; runs the hook on entry.
  class Entry {
   public:
    // Enters in a fixed order: look for other threads, count this one, release the lock, run the
    // hook. Example: thread A is held in its before hook with count 1; thread B begins a call,
    // finds A at 1, sets overlapped_ and then counts itself as 1. Had A already returned, its
    // count would be 0 and B would set nothing.
    Entry(const WatchedMachine& machine, std::string_view call, std::string_view arg) : machine_(machine) {
      {
        // The inner braces end the lock before the hook runs. Otherwise a hook that blocks would
        // stop other threads here, and their overlap would go unnoticed; a hook that calls the
        // machine itself would lock a non-recursive mutex twice.
        const std::lock_guard lock(machine_.mutex_);
        // The calling thread is skipped because a nested call, made from a hook, is not an
        // overlap. Depth is tested because entries stay in the map at 0 after a thread has left.
        for (const auto& [thread, depth] : machine_.inside_)
          if (thread != std::this_thread::get_id() && depth > 0) machine_.overlapped_ = true;
        // operator[] starts an unknown thread at 0, so its first call makes 1 and a nested call
        // makes 2.
        ++machine_.inside_[std::this_thread::get_id()];
      }
      // Calling an empty std::function throws, hence the test. This hook comes last here and the
      // other first in the destructor, which keeps the bookkeeping out of a timed span. The views
      // refer to the caller's text, so a hook that keeps arg must copy it.
      if (machine_.before) machine_.before(call, arg);
    }
    ~Entry() {
      // The thread still counts as inside while this hook runs, so a call begun elsewhere
      // meanwhile is an overlap too. The hook must not throw: a destructor is noexcept by default,
      // and the program would end.
      if (machine_.after) machine_.after();
      const std::lock_guard lock(machine_.mutex_);
      --machine_.inside_[std::this_thread::get_id()];
    }
    // A copy would take the thread's count down twice for one entry.
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    const WatchedMachine& machine_;
  };

  Machine& inner_;
  // Mutable, like the two fields below, because const calls such as FileExists record themselves
  // as well.
  mutable std::mutex mutex_;
  // Calls in progress for each thread that has used the machine; guarded by mutex_.
  mutable std::map<std::thread::id, int> inside_;
  // Atomic because Overlapped() reads it without taking the mutex. Nothing sets it back to false.
  mutable std::atomic<bool> overlapped_{false};
};

}  // namespace vq::test
