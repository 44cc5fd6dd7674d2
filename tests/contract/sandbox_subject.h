#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine_subject.h"
#include "platform/sandbox/shell_link.h"
#include "temp_machine.h"

namespace vq::test {

class SandboxSubject : public MachineSubject {
 public:
  SandboxSubject() { machine_->CreateFolder(scratch_); }
  Machine& machine() override { return machine_.get(); }
  const std::string& Scratch() const override { return scratch_; }
  const std::string& RegistryBase() const override { return key_; }
  bool PlaceStandin(const std::string& winPath) override {
    machine_.InstallStandin(winPath);
    return machine_->FileExists(winPath);
  }
  std::vector<std::uint8_t> ReadBytes(const std::string& winPath) override {
    std::ifstream in(machine_->HostPath(winPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteBytes(const std::string& winPath, const std::string& content) override {
    machine_.WriteFile(winPath, content);
  }
  std::pair<std::string, std::string> ReadShellLink(const std::string& winPath) override {
    const auto fields = sandbox::ParseShellLink(ReadBytes(winPath));
    return {fields.targetPath, fields.workingDir};
  }

 private:
  TempMachine machine_;
  std::string scratch_ = "C:\\Contract\\";
  std::string key_ = "Software\\VantiqoContract";
};

}  // namespace vq::test
