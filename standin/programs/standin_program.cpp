// Stand-in for the installed programs. One binary, copied under the names
// "vantiqo.exe", "UpdGUI.exe" and "vqSVC.exe"; what it does depends on the
// name it was copied under:
//   vantiqo.exe           window class TZELVAROGL
//   UpdGUI.exe            window classes TAktualizator, TAktualizatorZV
//   vqSVC.exe /install    registers the service vQUpd_SVC and exits
//   vqSVC.exe /uninstall  deletes that service and exits
// Otherwise (also as a service, VANTIQO_SERVICE set) it lives until SIGTERM,
// until VANTIQO_STANDIN_TIMEOUT seconds have passed (default 30; a service
// has no time-out unless the variable is set) or until its machine is gone.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/case_fold.h"
#include "platform/sandbox/sandbox_machine.h"

namespace {

volatile sig_atomic_t gStop = 0;

void OnTerm(int) { gStop = 1; }

std::filesystem::path OwnExe() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

// The machine this program lives in: VANTIQO_MACHINE, else the folder above
// its own "drive_x" folder.
std::filesystem::path MachineRoot(const std::filesystem::path& exe) {
  if (const char* env = std::getenv("VANTIQO_MACHINE"); env && *env) return env;
  for (auto p = exe.parent_path(); p.has_parent_path() && p != p.parent_path(); p = p.parent_path())
    if (std::filesystem::exists(p / "machine.ini")) return p;
  return vq::SandboxMachine::DefaultRoot();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path exe = OwnExe();
  const std::string name = vq::FoldCase(exe.filename().string());
  std::vector<std::string> args(argv + 1, argv + argc);
  auto hasArg = [&](const char* a) {
    for (const auto& s : args)
      if (vq::EqualsNoCase(s, a)) return true;
    return false;
  };
  const char* service = std::getenv("VANTIQO_SERVICE");
  const std::filesystem::path root = MachineRoot(exe);

  std::cout << exe.filename().string() << " pid " << getpid();
  for (const auto& a : args) std::cout << " " << a;
  std::cout << (service ? " (service)" : "") << std::endl;

  try {
    vq::SandboxMachine machine(root);

    if (name == "vqsvc.exe" && !service && (hasArg("/install") || hasArg("/uninstall"))) {
      if (hasArg("/uninstall")) return machine.DeleteService("vQUpd_SVC") ? 0 : 1;
      const auto winPath = machine.WindowsPathOf(exe);
      if (!winPath) return 2;
      const bool ok = machine.RegisterService("vQUpd_SVC", "vantiqo Updater Service", "\"" + *winPath + "\"");
      std::cout << (ok ? "service registered" : "service not registered") << std::endl;
      return ok ? 0 : 1;
    }

    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    std::vector<std::string> classes;
    if (!service) {
      if (name == "vantiqo.exe") classes = {"TZELVAROGL"};
      if (name == "updgui.exe") classes = {"TAktualizator", "TAktualizatorZV"};
    }
    for (const auto& c : classes) machine.RegisterWindow(c, getpid());

    double seconds = service ? 0 : 30;
    if (const char* t = std::getenv("VANTIQO_STANDIN_TIMEOUT"); t && *t) seconds = std::atof(t);
    const auto start = std::chrono::steady_clock::now();
    while (!gStop) {
      if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
        break;
      if (!std::filesystem::exists(root / "machine.ini")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    machine.UnregisterWindows(getpid());
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 3;
  }
  return 0;
}
