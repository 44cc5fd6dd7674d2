#pragma once
// The registry entries of an installation: application key values, the
// uninstall entry, the autostart value and the ".zvi" file association.
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vq {

inline constexpr std::string_view kUninstallKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo";
inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// One string value of the application key under HKCU / HKLM (key created when
// missing); a failed write only beeps.
void WriteUserSetting(Machine& machine, std::string_view name, std::string_view text);
void WriteMachineSetting(Machine& machine, std::string_view name, std::string_view text);

// The uninstall entry; the first failed write beeps once and ends it.
// `webAddress` is the product's web address (a setting).
void WriteUninstallEntry(Machine& machine, std::string_view installFolder, std::string_view backupFolder,
                         std::string_view webAddress);
// HKLM Run "AktZelvaro" = installFolder + "UpdGUI.exe SLEEP"; beeps on failure.
void WriteAutostart(Machine& machine, std::string_view installFolder);
// RejestrujRozszerzenie ("register the extension"): the ".zvi" association under
// HKEY_CLASSES_ROOT; false when a write failed (the rest is skipped, nothing is reported).
bool RejestrujRozszerzenie(Machine& machine, std::string_view installFolder);

}  // namespace vq
