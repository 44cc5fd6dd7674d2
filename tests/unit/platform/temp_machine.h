#pragma once
// A sandbox machine in a fresh temporary folder, with a fixed profile; its
// processes are ended and the folder removed when it goes.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/sandbox/sandbox_machine.h"

namespace vq::test {

inline sandbox::MachineProfile FixedProfile() {
  sandbox::MachineProfile p;
  p.userName = "Tester";
  p.volumeSerial = 0x1A2B3C4D;
  p.diskSerial = "VQTESTDISK01";
  p.adapters = std::vector<AdapterAddress>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  return p;
}

class TempMachine {
 public:
  TempMachine() {
    // No stand-in outlives a crashed test for long.
    setenv("VANTIQO_STANDIN_TIMEOUT", "60", 0);
    std::string templ = (std::filesystem::temp_directory_path() / "vq-machine-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
    dir_ = templ;
    machine_ = std::make_unique<SandboxMachine>(dir_ / "root", FixedProfile());
  }
  ~TempMachine() {
    machine_->EndAllProcesses();
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  SandboxMachine& operator*() { return *machine_; }
  SandboxMachine* operator->() { return machine_.get(); }
  SandboxMachine& get() { return *machine_; }
  // A folder outside the machine root, for escape tests.
  std::filesystem::path Outside() const { return dir_ / "outside"; }

  // Copies the stand-in program to a Windows path (folders created).
  void InstallStandin(const std::string& winPath) {
    const auto host = machine_->HostPath(winPath);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(VQ_STANDIN_PROGRAM, host, std::filesystem::copy_options::overwrite_existing);
    chmod(host.c_str(), 0755);
  }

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
  std::filesystem::path dir_;
  std::unique_ptr<SandboxMachine> machine_;
};

// Waits (up to a generous limit) for a condition that another process makes true.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vq::test
