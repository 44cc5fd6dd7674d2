#pragma once
// The unattended installer's command line.
#include <optional>
#include <string>
#include <vector>

namespace vq {

struct CliOptions {
  std::optional<std::string> email, retype, currency, region, groups, installDir, proxy, machineRoot,
      serviceHost;
  bool noDesktop = false, noStartMenu = false, noTaskbar = false;
  bool acceptLicence = false, start = false, yes = false, verbose = false;
  std::string mode;   // "", "UNINSTALL", "SERVICE", "/Repair"
  std::string error;  // a usage error, empty when the line parsed

  bool Advanced() const { return installDir || proxy || noDesktop || noStartMenu || noTaskbar; }
};

CliOptions ParseCliOptions(const std::vector<std::string>& args);
std::string CliUsage();

// Exit statuses.
enum CliExit : int {
  kExitSuccess = 0,
  kExitInputCheck = 1,
  kExitLicence = 2,
  kExitRegistration = 3,
  kExitCatalogue = 4,
  kExitStopped = 5,
  kExitNewerRelease = 6,
  kExitAnotherInstaller = 7,
  kExitPartlyInstalled = 8,
  kExitUsage = 64,
};

}  // namespace vq
