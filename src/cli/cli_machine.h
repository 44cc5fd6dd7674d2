#pragma once
// What differs for the command-line installer between the operating systems
// it runs on: its arguments, its console and the machine it installs into.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace vq {

// Sets the console up for the run's UTF-8 texts.
void PrepareConsole();

// The arguments after the program name, as UTF-8.
std::vector<std::string> CliArguments(int argc, char** argv);

struct CliMachine {
  std::unique_ptr<Machine> machine;
  std::string error;  // a usage error when `machine` is empty
};

// The machine the run installs into; `machineRoot` is the --machine option.
// Throws what the machine's opening throws.
CliMachine OpenCliMachine(const std::optional<std::string>& machineRoot);

}  // namespace vq
