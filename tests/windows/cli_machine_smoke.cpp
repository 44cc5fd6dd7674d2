// The Windows side of the command-line installer, under Wine: arguments keep
// letters outside the ANSI code page, --machine is refused, the machine is
// this computer, and the console takes UTF-8.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_machine.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok: " : "FAIL: ") << what << "\n";
  failures += ok ? 0 : 1;
}

}  // namespace

// Run as: cli_machine_smoke.exe --install-dir "D:\Programy\Zażółć gęślą" --email "a b@c"
int main(int argc, char** argv) {
  vq::PrepareConsole();
  // Wine started with its output redirected gives the program no console to set.
  if (GetConsoleOutputCP() != 0)
    Check(GetConsoleOutputCP() == CP_UTF8, "the console output code page is UTF-8");
  else
    std::cout << "skipped: no console attached, output bytes pass through as written\n";
  const std::vector<std::string> want = {"--install-dir",
                                         "D:\\Programy\\Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 "
                                         "g\xC4\x99\xC5\x9Bl\xC4\x85",
                                         "--email", "a b@c"};
  const std::vector<std::string> got = vq::CliArguments(argc, argv);
  Check(got == want, "the arguments arrive as UTF-8, Polish letters and spaces kept");
  for (const auto& arg : got) std::cout << "  [" << arg << "]\n";

  const vq::CliMachine refused = vq::OpenCliMachine(std::string("C:\\machine"));
  Check(!refused.machine && !refused.error.empty(), "--machine is refused with a usage error");
  const vq::CliMachine chosen = vq::OpenCliMachine(std::nullopt);
  Check(chosen.machine != nullptr && chosen.error.empty(), "without --machine the machine is this computer");
  if (chosen.machine) {
    Check(chosen.machine->AnsiCodePage() > 0, "the machine answers with the ANSI code page");
    Check(chosen.machine->FolderExists(chosen.machine->TempPath()), "the machine's temp folder exists");
  }
  std::cout << (failures ? "FAILED" : "all checks hold") << "\n";
  return failures ? 1 : 0;
}
