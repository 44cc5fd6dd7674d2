// vantiqo-machine: looks into and prepares a sandbox machine.
//   vantiqo-machine [--root DIR] init
//   vantiqo-machine [--root DIR] reg export [KEY]
//   vantiqo-machine [--root DIR] reg import FILE
//   vantiqo-machine [--root DIR] ps | services | windows | kill-all
// The root defaults to $VANTIQO_MACHINE (else ~/.local/share/vantiqo/machine).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sandbox/regedit_text.h"
#include "platform/sandbox/sandbox_machine.h"

namespace {

int Usage() {
  std::cerr << "usage: vantiqo-machine [--root DIR] init | reg export [KEY] | reg import FILE |"
               " ps | services | windows | kill-all\n";
  return 2;
}

// A value outside the four named states leaves the switch and prints as "?", so the services
// listing keeps its column count even then.
const char* StateName(vq::ServiceState s) {
  switch (s) {
    case vq::ServiceState::Stopped:
      return "stopped";
    case vq::ServiceState::StartPending:
      return "start-pending";
    case vq::ServiceState::StopPending:
      return "stop-pending";
    case vq::ServiceState::Running:
      return "running";
  }
  return "?";
}

}  // namespace

// Exit codes: 0 when the command ran, 1 when it failed or threw, 2 for a command line that Usage()
// rejects.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::filesystem::path root = vq::SandboxMachine::DefaultRoot();
  // The option counts only in first place and only with a value after it. Erasing both words puts
  // the command at args[0]: "--root /tmp/m ps" leaves just "ps". A lone "--root" is kept, taken
  // for a command and ends in Usage().
  if (args.size() >= 2 && args[0] == "--root") {
    root = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  try {
    // The machine is constructed before the command is looked at, so an unknown command also gets
    // this far. "init" needs nothing beyond this construction and only prints the resulting root.
    vq::SandboxMachine machine(root);
    const std::string& cmd = args[0];
    if (cmd == "init") {
      std::cout << machine.Root().string() << "\n";
    } else if (cmd == "reg" && args.size() >= 2 && args[1] == "export") {
      // Without KEY an empty string is passed on. An empty result means the key was not found.
      const auto text = vq::ExportRegistry(machine, args.size() >= 3 ? args[2] : std::string());
      if (!text) {
        std::cerr << "no such key: " << args[2] << "\n";
        return 1;
      }
      std::cout << *text;
    } else if (cmd == "reg" && args.size() == 3 && args[1] == "import") {
      // Binary mode hands the importer the file's bytes as they are, without newline translation
      // on Windows.
      std::ifstream in(args[2], std::ios::binary);
      if (!in) {
        std::cerr << "cannot read " << args[2] << "\n";
        return 1;
      }
      std::stringstream text;
      text << in.rdbuf();
      // The result is inverted from the usual: a value is the error message, an empty one means
      // the import went through.
      if (const auto error = vq::ImportRegistry(machine, text.str())) {
        std::cerr << args[2] << ": " << *error << "\n";
        return 1;
      }
    } else if (cmd == "ps") {
      for (const auto& p : machine.Processes())
        std::cout << p.pid << "\t" << p.exeName << "\t" << p.exeWinPath << "\n";
    } else if (cmd == "services") {
      for (const auto& s : machine.Services())
        std::cout << s.name << "\t" << s.displayName << "\t" << StateName(s.state) << "\t" << s.imagePath
                  << "\n";
    } else if (cmd == "windows") {
      for (const auto& w : machine.Windows()) std::cout << w.className << "\t" << w.pid << "\n";
    } else if (cmd == "kill-all") {
      std::cout << machine.EndAllProcesses() << "\n";
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
