/*
 * Runs the machine contract on a Win32Machine, on Windows or under Wine, and checks its work
 * through direct system calls. The constructor makes a scratch folder and an outside folder under
 * one tag; the destructor deletes both and the registry key. wine::Running() chooses the way at
 * run time: under Wine links are made by the host's ln and the outside folder lies on drive Z:,
 * otherwise CreateSymbolicLinkW and the temp folder serve. OutsideState() taken before and after a
 * call shows whether it reached through a link.
 */
#pragma once
#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "eventually.h"
#include "machine_subject.h"
#include "platform/win32/win32_machine.h"

namespace vq::test {

namespace wine {

// Wine's ntdll exports this name and Windows' own does not, so finding it tells the two apart.
inline bool Running() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The build machine's path of a Windows path (its last component may be missing).
inline std::string UnixPath(const std::string& winPath) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Through void*: a FARPROC has no arguments of its own.
  void* const proc =
      kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")) : nullptr;
  // Null where kernel32 lacks this Wine export; the result is then an empty string, which MakeLink
  // treats as failure.
  const auto unixName = reinterpret_cast<UnixName>(proc);
  char* name = unixName ? unixName(win32::Wide(winPath).c_str()) : nullptr;
  std::string out = name ? name : "";
  // The name was allocated on the process heap and belongs to the caller, so it is freed here,
  // after the copy.
  if (name) HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// A Unix symbolic link, made by the build machine's own ln: Wine starts a Unix
// program without a handle to wait on, so the link's marker file is awaited.
inline bool MakeLink(const std::string& target, const std::string& winPath) {
  const std::string at = UnixPath(winPath);
  if (at.empty()) return false;
  // The paths are passed to the script as $1 and $2 instead of being pasted into it, so the shell
  // does not interpret spaces or signs in them; the "sh" after the script fills $0. The && lets
  // the marker appear only once ln has succeeded.
  std::wstring command = L"/bin/sh -c \"ln -s \\\"$1\\\" \\\"$2\\\" && : >\\\"$2.made\\\"\" sh \"" +
                         win32::Wide(target) + L"\" \"" + win32::Wide(at) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it needs the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return false;
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  const std::wstring marker = win32::Wide(winPath + ".made");
  // The marker is an ordinary file, so it can be seen even when the link leads to a missing one.
  // It is deleted afterwards to leave only the link in the folder.
  const bool made = Eventually([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; });
  return made && DeleteFileW(marker.c_str());
}

}  // namespace wine

class Win32Subject : public MachineSubject {
 public:
  Win32Subject() {
    static std::atomic<int> next{0};
    // The process id separates test programs running side by side, the counter the subjects within
    // one: process 4242 gets "4242-0", then "4242-1".
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
    scratch_ = machine_.TempPath() + "vq-contract-" + tag + "\\";
    key_ = "Software\\VantiqoContract\\" + tag;
    machine_.CreateFolder(scratch_);
    MakeOutside(tag);
  }
  ~Win32Subject() override {
    // Only this subject's own subkey goes; its parent key is shared with other subjects.
    machine_.DeleteKey(RegRoot::CurrentUser, key_);
    machine_.DeleteTree(scratch_);  // under Wine the planted links stay, in the prefix
    machine_.DeleteTree(outside_);
  }
  Machine& machine() override { return machine_; }
  const std::string& Scratch() const override { return scratch_; }
  const std::string& RegistryBase() const override { return key_; }
  bool PlaceStandin(const std::string& winPath) override {
    // The build machine's file system is drive Z: under Wine.
    std::string from = std::string("Z:") + VQ_STANDIN_PROGRAM;
    // The macro holds a path of the build machine: "/build/standin" becomes "Z:\build\standin".
    std::replace(from.begin(), from.end(), '/', '\\');
    return machine_.CopyFileTo(from, winPath, false);
  }
  std::vector<std::uint8_t> ReadBytes(const std::string& winPath) override {
    std::ifstream in(machine_.HostPath(winPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteBytes(const std::string& winPath, const std::string& content) override {
    std::ofstream out(machine_.HostPath(winPath), std::ios::binary);
    out << content;
  }
  std::pair<std::string, std::string> ReadShellLink(const std::string& winPath) override {
    std::pair<std::string, std::string> read;
    // Every successful call, even one that finds COM already initialised, must be matched by
    // CoUninitialize; a failed one must not, hence the return here.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return read;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
      IPersistFile* file = nullptr;
      if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // One buffer serves both reads, so the target is converted before the working folder
        // overwrites it. Whatever cannot be read stays an empty string.
        wchar_t text[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(win32::Wide(winPath).c_str(), STGM_READ))) {
          if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0))) read.first = win32::Utf8(text);
          if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) read.second = win32::Utf8(text);
        }
        file->Release();
      }
      link->Release();
    }
    CoUninitialize();
    return read;
  }
  bool StandinStartsServiceOnInstall() const override { return true; }
  std::string LacksValueOrder() const override {
    // Wine lists a key's values sorted by name; Windows in the order they were written.
    return wine::Running() ? "Wine lists a key's values sorted by name" : "";
  }
  bool PlantLink(const std::string& winPath, LinkTo to, const std::string& unique) override {
    const std::string name = to == LinkTo::OutsideFolder ? "dir"
                             : to == LinkTo::OutsideFile ? "victim.txt"
                                                         : "missing-" + unique;
    if (wine::Running()) return wine::MakeLink(outsideUnix_ + "/" + name, winPath);
    // Windows stores in the link whether it leads to a folder, so this must be told at creation; a
    // missing target is planted as a file link. The second flag lets an account without the link
    // privilege succeed when developer mode is on.
    const DWORD flags = (to == LinkTo::OutsideFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(win32::Wide(winPath).c_str(), win32::Wide(outside_ + name).c_str(), flags);
  }
  std::map<std::string, std::string> OutsideState() override {
    std::map<std::string, std::string> state;
    // A folder's time too: a file made and deleted again through a link
    // leaves no entry, only a changed time.
    WIN32_FILE_ATTRIBUTE_DATA root{};
    if (GetFileAttributesExW(win32::Wide(outside_).c_str(), GetFileExInfoStandard, &root))
      state["."] = "<folder " + Stamp(root.ftLastWriteTime) + ">";
    Walk(outside_, "", state);
    return state;
  }
  bool RemovesLinksThemselves() const override { return !wine::Running(); }

 private:
  // Under Wine beside the prefix on the build machine's disk, so outside the
  // Windows machine's drive C: altogether.
  void MakeOutside(const std::string& tag) {
    outside_ = machine_.TempPath() + "vq-contract-outside-" + tag + "\\";
    if (wine::Running()) {
      // A worked case: "/tmp/pfx/dosdevices/c:/" loses its slash, then the tail "/dosdevices/c:",
      // leaving "/tmp/pfx". With tag "4242-0" the folder is "/tmp/pfx-outside-4242-0", beside the
      // prefix and not in it.
      std::string prefix = wine::UnixPath("C:\\");
      while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
      for (const std::string_view tail : {"/dosdevices/c:", "/drive_c"})
        if (prefix.size() > tail.size() &&
            prefix.compare(prefix.size() - tail.size(), tail.size(), tail) == 0)
          prefix.erase(prefix.size() - tail.size());
      outsideUnix_ = prefix + "-outside-" + tag;
      // The same folder in its second spelling: Windows calls use this one, ln uses outsideUnix_.
      outside_ = "Z:" + outsideUnix_ + "\\";
      std::replace(outside_.begin(), outside_.end(), '/', '\\');
    }
    // Made by direct calls, parent first, so that this setup does not depend on the machine under
    // test.
    CreateDirectoryW(win32::Wide(outside_).c_str(), nullptr);
    CreateDirectoryW(win32::Wide(outside_ + "dir").c_str(), nullptr);
    std::ofstream(std::filesystem::path(win32::Wide(outside_ + "dir\\raport.htm"))) << "outside raport";
    std::ofstream(std::filesystem::path(win32::Wide(outside_ + "victim.txt"))) << "outside victim";
  }
  static std::string Stamp(const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return std::to_string((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  }
  static void Walk(const std::string& folder, const std::string& relative,
                   std::map<std::string, std::string>& state) {
    WIN32_FIND_DATAW data{};
    // relative is empty or ends in "\", so the parts join without a separator: the root gives "*",
    // the subfolder "dir\*".
    const HANDLE find = FindFirstFileW(win32::Wide(folder + relative + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      const std::string name = win32::Utf8(data.cFileName);
      if (name == "." || name == "..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        state[relative + name] = "<folder " + Stamp(data.ftLastWriteTime) + ">";
        Walk(folder, relative + name + "\\", state);
        continue;
      }
      std::ifstream in(std::filesystem::path(win32::Wide(folder + relative + name)), std::ios::binary);
      // The entry is created even when the file cannot be read, and then its contents are empty.
      state[relative + name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }

  Win32Machine machine_;
  std::string scratch_;
  std::string key_;
  std::string outside_;      // Windows path, trailing "\"
  std::string outsideUnix_;  // under Wine
};

}  // namespace vq::test
