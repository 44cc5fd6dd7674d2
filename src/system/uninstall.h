#pragma once
// Removal of an installation, and the system operations it uses.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/user_interface.h"
#include "platform/machine.h"

namespace vq {

// A process exists but could not be terminated.
class ProcessTerminationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deinstall ("uninstall").
// full: the "UNINSTALL" removal (also deletes the service); otherwise the
// clean-up before an installation. Never throws: an error ends it silently.
void Deinstall(Machine& machine, UserInterface& ui, bool full);

// True when the service ends in the stopped state.
bool StopService(Machine& machine, std::string_view serviceName);
// Stops and deletes the service; failures ignored.
void DeleteServiceEntry(Machine& machine, std::string_view serviceName);
// The state (ServiceState value) of the service with exactly this display name; 0 when none.
std::uint32_t FindServiceState(const Machine& machine, std::string_view displayName);
// The first process of this executable name (case-blind).
std::optional<std::uint32_t> FindProcess(const Machine& machine, std::string_view exeName);
// false when the process cannot be opened; throws ProcessTerminationError
// when it exists but cannot be ended.
bool KillProcess(Machine& machine, std::uint32_t pid);
// Close request to the top-level window of the class (at most 5000 ms), then
// the owning process is ended if the window remains.
void CloseWindowClass(Machine& machine, std::string_view className);
// Deletes a key with all its subkeys; true only when the first deletion succeeded.
bool DeleteKeyTree(Machine& machine, RegRoot root, std::string_view keyPath);
// Deletes base + relative with everything in it (read-only and hidden files
// too); a symbolic link is removed, never followed. False when a file stayed.
bool DeleteFolderTree(Machine& machine, const std::string& base, const std::string& relative);

}  // namespace vq
