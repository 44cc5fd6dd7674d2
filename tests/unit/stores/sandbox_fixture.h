/*
 * Gives store tests a SandboxMachine rooted in its own temporary folder, with a known user, volume
 * serial, disk serial and adapter unless the caller passes another profile or none.
 */
#pragma once
// A sandbox machine in a fresh temporary folder with a fixed profile.
#include <memory>
#include <optional>
#include <string>

#include "platform/sandbox/sandbox_machine.h"
#include "temp_folder.h"

namespace vq::test {

inline sandbox::MachineProfile StoresTestProfile() {
  sandbox::MachineProfile p;
  p.userName = "Tester";
  p.volumeSerial = 0x0A1B2C3D;
  // The surrounding spaces are deliberate input for code that trims the serial.
  p.diskSerial = "  WD-STORES01 ";
  p.adapters = std::vector<AdapterAddress>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  return p;
}

class SandboxFixture {
 public:
  explicit SandboxFixture(const std::optional<sandbox::MachineProfile>& profile = StoresTestProfile())
      : machine_(std::make_unique<SandboxMachine>(dir_ / "root", profile)) {}
  // Runs before the members are destroyed, so processes end while the machine and its folder still
  // exist.
  ~SandboxFixture() { machine_->EndAllProcesses(); }
  SandboxFixture(const SandboxFixture&) = delete;
  SandboxFixture& operator=(const SandboxFixture&) = delete;

  SandboxMachine& machine() { return *machine_; }

 private:
  // Must stay declared before machine_, whose root path is built from it; it is also destroyed
  // after the machine.
  TempFolder dir_;
  std::unique_ptr<SandboxMachine> machine_;
};

}  // namespace vq::test
