#pragma once
// Where a flow runs on Linux: a fresh sandbox machine in a temporary folder
// and a stand-in service of its own, in this process.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/sandbox/sandbox_machine.h"
#include "standin_fixture.h"
#include "temp_folder.h"

namespace vq::test {

class FlowEnvironment {
 public:
  FlowEnvironment() : machine_(dir_ / "machine") {}
  Machine& machine() { return machine_; }
  std::string ServiceHost() const { return service_.ServiceHost(); }
  void SetFaults(std::string_view rules) { service_.SetFaults(rules); }
  bool RequestsInFlight() { return service_.server().RequestsInFlight() > 0; }
  // Every program start and shell "open" of the run so far.
  std::string LaunchLog() const {
    std::ifstream in(machine_.LaunchLogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void EndAllProcesses() { machine_.EndAllProcesses(); }

 private:
  TempFolder dir_;
  SandboxMachine machine_;
  standin::StandinFixture service_;
};

}  // namespace vq::test
