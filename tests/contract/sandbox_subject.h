/*
 * Meets the machine contract's needs with a TempMachine and the host's own file system. Calls
 * under test go through machine(), while links and bytes are handled at the host path that
 * HostPath gives for a Windows path. The constructor fills the outside folder that OutsideState()
 * later lists, so two listings taken around a call show what it changed there.
 */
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
  SandboxSubject() {
    machine_->CreateFolder(scratch_);
    // The folder comes before its file, since an ofstream creates no folders.
    std::filesystem::create_directories(machine_.Outside() / "dir");
    std::ofstream(machine_.Outside() / "dir" / "raport.htm") << "outside raport";
    std::ofstream(machine_.Outside() / "victim.txt") << "outside victim";
  }
  Machine& machine() override { return machine_.get(); }
  const std::string& Scratch() const override { return scratch_; }
  const std::string& RegistryBase() const override { return key_; }
  bool PlaceStandin(const std::string& winPath) override {
    machine_.InstallStandin(winPath);
    return machine_->FileExists(winPath);
  }
  std::vector<std::uint8_t> ReadBytes(const std::string& winPath) override {
    // A file that cannot be opened gives an empty vector, not an error.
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
  bool PlantLink(const std::string& winPath, LinkTo to, const std::string& unique) override {
    namespace fs = std::filesystem;
    const fs::path at = machine_->HostPath(winPath);
    // The target is not checked when a link is made, so a dangling one succeeds; an entry already
    // at the path sets ec and gives false.
    std::error_code ec;
    if (to == LinkTo::OutsideFolder)
      fs::create_directory_symlink(machine_.Outside() / "dir", at, ec);
    else
      fs::create_symlink(
          machine_.Outside() / (to == LinkTo::OutsideFile ? "victim.txt" : "missing-" + unique), at, ec);
    return !ec;
  }
  std::map<std::string, std::string> OutsideState() override {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    // Directory links inside are not followed. An error ends the walk, and the entries found so
    // far are returned.
    for (fs::recursive_directory_iterator it(machine_.Outside(), ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string content = "<folder>";
      if (it->is_regular_file()) {
        std::ifstream in(it->path(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      // Keys use forward slashes on every host: the planted file becomes "dir/raport.htm", and its
      // folder "dir" maps to "<folder>".
      out[it->path().lexically_relative(machine_.Outside()).generic_string()] = content;
    }
    return out;
  }

 private:
  TempMachine machine_;
  std::string scratch_ = "C:\\Contract\\";
  std::string key_ = "Software\\VantiqoContract";
};

}  // namespace vq::test
