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

#include "machine_subject.h"
#include "platform/win32/win32_machine.h"

namespace vq::test {

class Win32Subject : public MachineSubject {
 public:
  Win32Subject() {
    static std::atomic<int> next{0};
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
    scratch_ = machine_.TempPath() + "vq-contract-" + tag + "\\";
    key_ = "Software\\VantiqoContract\\" + tag;
    machine_.CreateFolder(scratch_);
  }
  ~Win32Subject() override {
    machine_.DeleteKey(RegRoot::CurrentUser, key_);
    machine_.DeleteTree(scratch_);
  }
  Machine& machine() override { return machine_; }
  const std::string& Scratch() const override { return scratch_; }
  const std::string& RegistryBase() const override { return key_; }
  bool PlaceStandin(const std::string& winPath) override {
    // The build machine's file system is drive Z: under Wine.
    std::string from = std::string("Z:") + VQ_STANDIN_PROGRAM;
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
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return read;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
      IPersistFile* file = nullptr;
      if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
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
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") ? "Wine lists a key's values sorted by name"
                                                              : "";
  }

 private:
  Win32Machine machine_;
  std::string scratch_;
  std::string key_;
};

}  // namespace vq::test
