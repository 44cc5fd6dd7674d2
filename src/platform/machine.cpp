/*
 * Supplies the helpers around Machine that need no operating system call of their own: the
 * single-instance check with its message, and text forms of volume serials and registry roots.
 */
#include "platform/machine.h"

#include <cstdio>

#include "common/case_fold.h"
#include "common/user_interface.h"

namespace vq {

bool ClaimInstallerInstance(Machine& machine, UserInterface& ui) {
  if (machine.ClaimSingleInstance()) return true;
  ui.ShowMessage("another-installation",
                 "Another Vantiqo installation is running. Please wait until it has finished.",
                 MessageKind::Error);
  return false;
}

std::string VolumeSerialText(std::uint32_t serial) {
  // Eight digits and the terminator fit easily; 0x1F becomes "0000001F".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(serial));
  return buf;
}

std::string_view RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  // Reached only for a value outside the enumerators; RegRootFromName turns an unknown name into
  // nullopt instead.
  return "";
}

std::optional<RegRoot> RegRootFromName(std::string_view name) {
  if (EqualsNoCase(name, "HKEY_CURRENT_USER") || EqualsNoCase(name, "HKCU")) return RegRoot::CurrentUser;
  if (EqualsNoCase(name, "HKEY_LOCAL_MACHINE") || EqualsNoCase(name, "HKLM")) return RegRoot::LocalMachine;
  if (EqualsNoCase(name, "HKEY_CLASSES_ROOT") || EqualsNoCase(name, "HKCR")) return RegRoot::ClassesRoot;
  return std::nullopt;
}

}  // namespace vq
