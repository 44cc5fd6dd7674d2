// Run in a test's Wine prefix by prefix_hygiene_test.sh: empties C:\windows\win.ini
// as a hostile write would, and saves shortcuts on the Desktop and in the
// Start Menu, which make Wine's menu builder write into the home folder unless
// it is off. Exits 1 when a shortcut cannot be saved (the machine refuses a
// profile folder that links out of the prefix).
#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/win32_machine.h"

namespace {

std::string ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) return {};
  return vq::win32::Utf8(path);
}

}  // namespace

int main() {
  std::ofstream(std::filesystem::path(L"C:\\windows\\win.ini"), std::ios::trunc);
  vq::Win32Machine machine;
  const std::string target = "C:\\windows\\notepad.exe";
  int failed = 0;
  for (const int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS}) {
    const std::string folder = ShellFolder(csidl);
    if (folder.empty() || !machine.CreateShellLink(folder + "\\Vantiqo hygiene.lnk", target, "C:\\windows")) {
      std::printf("cannot save a shortcut in %s\n", folder.c_str());
      failed = 1;
    }
  }
  return failed;
}
