#pragma once
// How an installer run ended, as the run itself decides it. The command line
// maps each value to its exit status; the window only shows it.
#include <string>
#include <vector>

namespace vq {

enum class InstallOutcome {
  Running,              // not ended: a page waits for the user, or the download run goes on
  Success,              // the finish page says "Installation successful!"
  PartlyInstalled,      // the finish page was reached, but some program files or groups failed
  InputCheckFailed,     // the e-mail or password check refused the account page
  LicenceNotAccepted,   // the licence window was left without accepting
  RegistrationFailed,   // the service refused or never answered the registration
  CatalogueFailed,      // the finish page says the installation was unsuccessful
  Stopped,              // the run ended before its finish page (closed, cancelled or failed)
  NewerRelease,         // a newer release is installed: nothing was done
  AnotherInstallation,  // another installer holds this machine: nothing was done
  UninstallFinished,    // "UNINSTALL" ended (whether or not the user agreed)
  ServiceStarted,       // "SERVICE" started or installed the updater service
  RepairFinished,       // "/Repair" ended during start-up; also any start-up end not named above
};

// What a run that reached its finish page did not install.
struct InstallShortfall {
  std::vector<std::string> programFiles;  // file-list names missing or unlike their digest after the walk
  std::vector<std::string> groups;        // groups to download whose data did not arrive
  bool Any() const { return !programFiles.empty() || !groups.empty(); }
};

}  // namespace vq
