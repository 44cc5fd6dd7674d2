#pragma once
// The starting configuration of a new installation: uninstall entry,
// autostart, the initial application-key values and the shortcuts.
#include <string>

#include "common/wizard_values.h"

namespace vq {

class Machine;

struct InitialValuesInput {
  AccountEntry account;  // e-mail and telephone (already cut before its first "/")
  ProxySettings proxy;
  FolderChoice folders;    // installation folder and the shortcut places
  std::string dataFolder;  // with its trailing backslash
  std::string backupFolder;
  std::string webAddress;  // the product's web address, for the uninstall entry
  bool repairMode = false;
};

// In this order: uninstall entry, autostart, the fifteen values (thirteen in
// repair mode), then the "Data Updater" and "vantiqo" shortcuts. Every
// failure is absorbed where it happens.
void WriteInitialValues(Machine& machine, const InitialValuesInput& input);

}  // namespace vq
