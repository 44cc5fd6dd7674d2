#pragma once
// The sandbox machine's profile, <root>/machine.ini: simple "key=value" lines.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace vq::sandbox {

struct MachineProfile {
  std::string userName = "User";
  int ansiCodePage = 1250;
  std::uint32_t volumeSerial = 0;                       // of C:
  std::optional<std::string> diskSerial;                // "none" in the file when missing
  std::optional<std::vector<AdapterAddress>> adapters;  // "host" in the file when unset
  bool admin = true;

  // Fresh values for a new machine (random volume and disk serials).
  static MachineProfile NewRandom();
  // Missing or unreadable keys keep their defaults.
  static MachineProfile Load(const std::filesystem::path& file);
  bool Save(const std::filesystem::path& file) const;
};

std::optional<AdapterAddress> ParseAdapterAddress(std::string_view text);  // "00-1A-2B-3C-4D-5E"
std::string AdapterAddressText(const AdapterAddress& a);

}  // namespace vq::sandbox
