// The command-line installer on Linux installs into a sandbox machine.
#include "cli/cli_machine.h"
#include "platform/sandbox/sandbox_machine.h"

namespace vq {

void PrepareConsole() {}

std::vector<std::string> CliArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

CliMachine OpenCliMachine(const std::optional<std::string>& machineRoot) {
  const auto root = machineRoot ? std::filesystem::path(*machineRoot) : SandboxMachine::DefaultRoot();
  return {std::make_unique<SandboxMachine>(root), {}};
}

}  // namespace vq
