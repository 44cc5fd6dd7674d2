#pragma once
// A sandbox machine in a fresh temporary folder, with a fixed profile; its
// processes are ended and the folder removed when it goes.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "eventually.h"
#include "platform/sandbox/sandbox_machine.h"
#include "temp_folder.h"

namespace vq::test {

inline sandbox::MachineProfile FixedProfile() {
  sandbox::MachineProfile p;
  p.userName = "Tester";
  p.volumeSerial = 0x1A2B3C4D;
  p.diskSerial = "VQTESTDISK01";
  p.adapters = std::vector<AdapterAddress>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  return p;
}

// A disk serial with spaces around it, as some disks report theirs.
inline sandbox::MachineProfile PaddedSerialProfile() {
  sandbox::MachineProfile p = FixedProfile();
  p.volumeSerial = 0x0A1B2C3D;
  p.diskSerial = "  WD-STORES01 ";
  return p;
}

class TempMachine {
 public:
  // No profile: the sandbox makes up its own on first use.
  explicit TempMachine(const std::optional<sandbox::MachineProfile>& profile = FixedProfile())
      : dir_("vq-machine") {
    // No stand-in outlives a crashed test for long.
    setenv("VANTIQO_STANDIN_TIMEOUT", "60", 0);
    machine_ = std::make_unique<SandboxMachine>(dir_ / "root", profile);
  }
  ~TempMachine() {
    machine_->EndAllProcesses();
    machine_.reset();
  }
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  SandboxMachine& operator*() { return *machine_; }
  SandboxMachine* operator->() { return machine_.get(); }
  SandboxMachine& get() { return *machine_; }
  // A folder outside the machine root, for escape tests.
  std::filesystem::path Outside() const { return dir_ / "outside"; }

#ifdef VQ_STANDIN_PROGRAM
  // Copies the stand-in program to a Windows path (folders created).
  void InstallStandin(const std::string& winPath) {
    const auto host = machine_->HostPath(winPath);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(VQ_STANDIN_PROGRAM, host, std::filesystem::copy_options::overwrite_existing);
    chmod(host.c_str(), 0755);
  }
#endif

  // Writes a small file at a Windows path (folders created).
  void WriteFile(const std::string& winPath, const std::string& content = "x") {
    const auto host = machine_->HostPath(winPath);
    std::filesystem::create_directories(host.parent_path());
    FILE* f = std::fopen(host.c_str(), "wb");
    if (f) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
  }

 private:
  TempFolder dir_;
  std::unique_ptr<SandboxMachine> machine_;
};

}  // namespace vq::test
