#pragma once
// The machine of tests that also run under Wine, on Linux: a sandbox machine
// in a fresh folder with the fixed profile (see win32/scratch_machine.h).
#include "temp_machine.h"

namespace vq::test {

// Asks for a machine that makes up its own profile, where the machine has one.
struct OwnProfile {};

class ScratchMachine : public TempMachine {
 public:
  using Type = SandboxMachine;
  ScratchMachine() = default;
  explicit ScratchMachine(OwnProfile) : TempMachine(std::nullopt) {}
};

}  // namespace vq::test
