// The command-line installer on Windows installs into the computer it runs on.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "cli/cli_machine.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_machine.h"

namespace vq {

void PrepareConsole() {
  // The texts are UTF-8; the console's own code page would garble the Polish letters.
  SetConsoleOutputCP(CP_UTF8);
}

// argv holds the ANSI code page's reading of the line; the wide line keeps
// every letter of a folder name.
std::vector<std::string> CliArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

CliMachine OpenCliMachine(const std::optional<std::string>& machineRoot) {
  if (machineRoot)
    return {nullptr,
            "--machine names a sandbox machine; on Windows the installation goes into this computer"};
  return {std::make_unique<Win32Machine>(), {}};
}

}  // namespace vq
