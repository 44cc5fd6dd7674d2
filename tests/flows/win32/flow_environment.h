#pragma once
// Where a flow runs under Wine: this prefix's own machine, cleared of the
// installation before and after each flow, and the Linux stand-in service of
// the standin_service fixture, reset for each flow (tiny_service.h). Its data
// set carries the Windows stand-in programs, which write each start to this
// flow's record file (VANTIQO_STANDIN_RECORD): that file is the launch log.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "eventually.h"
#include "platform/win32/wide.h"
#include "scratch_machine.h"
#include "temp_folder.h"
#include "tiny_service.h"

namespace vq::test {

class FlowEnvironment {
 public:
  FlowEnvironment() : service_(StartTinyService(settings_)) {
    // The programs the flow starts inherit it.
    SetEnvironmentVariableW(L"VANTIQO_STANDIN_RECORD", win32::Wide(record_.string()).c_str());
  }
  ~FlowEnvironment() {
    EndAllProcesses();
    SetEnvironmentVariableW(L"VANTIQO_STANDIN_RECORD", nullptr);
  }
  Machine& machine() { return machine_.get(); }
  std::string ServiceHost() const { return service_->ServiceHost(); }
  void SetFaults(std::string_view rules) { service_->SetFaults(rules); }
  bool RequestsInFlight() { return service_->RequestsInFlight() > 0; }
  // Every start of an installed program so far. A program records itself once
  // its windows stand, so this waits (bounded) for each one still running.
  std::string LaunchLog() {
    std::string log;
    Eventually([&] {
      log = ReadRecord();
      return EveryRunningProgramRecorded(log);
    });
    return log;
  }
  // The installed programs still running and the updater service they set up.
  void EndAllProcesses() {
    for (const auto& process : machine_->Processes())
      if (Installed(process.exeWinPath)) machine_->KillProcess(process.pid);
    if (machine_->FindService("vQUpd_SVC")) {
      machine_->StopService("vQUpd_SVC");
      machine_->DeleteService("vQUpd_SVC");
    }
  }

 private:
  static std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }
  static bool Installed(const std::string& exeWinPath) {
    const std::string path = Lower(exeWinPath);
    return path.starts_with("c:\\program files\\ostrel\\") || path.starts_with("c:\\programdata\\vantiqo\\");
  }
  std::string ReadRecord() const {
    std::ifstream in(record_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // As many lines of each windowed program as there are of it running.
  bool EveryRunningProgramRecorded(const std::string& log) {
    std::istringstream lines(Lower(log));
    std::string line;
    int recorded[2] = {0, 0}, running[2] = {0, 0};
    const char* names[2] = {"vantiqo.exe", "updgui.exe"};
    while (std::getline(lines, line))
      for (int i = 0; i < 2; ++i) recorded[i] += line.starts_with(names[i]) ? 1 : 0;
    for (const auto& process : machine_->Processes())
      for (int i = 0; i < 2; ++i)
        running[i] += Installed(process.exeWinPath) && Lower(process.exeName) == names[i] ? 1 : 0;
    return running[0] <= recorded[0] && running[1] <= recorded[1];
  }

  ScratchMachine machine_;
  Settings settings_ = Settings::FromEnvironment();
  std::unique_ptr<TinyService> service_;
  TempFolder records_{"vq-flow-starts"};
  std::filesystem::path record_ = records_ / "started.txt";
};

}  // namespace vq::test
