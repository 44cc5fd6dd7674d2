#pragma once
// Where a flow runs under Wine: this prefix's own machine, cleared of the
// installation before and after each flow, and the Linux stand-in service of
// the standin_service fixture, reset for each flow (tiny_service.h). The
// programs of that data set are the Linux stand-in's, which Windows does not
// start: the launch log stays empty, and the service cannot say whether a
// request is in flight; the flows that need either are left out here.
#include <memory>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "scratch_machine.h"
#include "tiny_service.h"

namespace vq::test {

class FlowEnvironment {
 public:
  FlowEnvironment() : service_(StartTinyService(settings_)) {}
  Machine& machine() { return machine_.get(); }
  std::string ServiceHost() const { return service_->ServiceHost(); }
  void SetFaults(std::string_view rules) { service_->SetFaults(rules); }
  bool RequestsInFlight() { return false; }
  std::string LaunchLog() const { return {}; }
  void EndAllProcesses() {}

 private:
  ScratchMachine machine_;
  Settings settings_ = Settings::FromEnvironment();
  std::unique_ptr<TinyService> service_;
};

}  // namespace vq::test
