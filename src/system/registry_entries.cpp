/*
 * Writes the registry entries of an installation, with a different reaction to failure for each
 * group. The single-value writers beep and return, the uninstall entry beeps once and stops at the
 * first failed value, and the file association stops and returns false without a beep. Folder
 * arguments must end with a backslash, because file names are appended directly.
 */
#include "system/registry_entries.h"

#include "system/folders.h"

namespace vq {

void WriteUserSetting(Machine& machine, std::string_view name, std::string_view text) {
  if (!machine.WriteString(RegRoot::CurrentUser, kAppKey, name, text)) machine.Beep();
}

void WriteMachineSetting(Machine& machine, std::string_view name, std::string_view text) {
  if (!machine.WriteString(RegRoot::LocalMachine, kAppKey, name, text)) machine.Beep();
}

void WriteUninstallEntry(Machine& machine, std::string_view installFolder, std::string_view backupFolder,
                         std::string_view webAddress) {
  const std::string folder(installFolder);
  // UninstallString starts the installer copy in the backup folder, so its file name must match
  // the one PrepareInstallFolder writes. In DisplayIcon, ",0" selects the first icon of the
  // executable.
  const std::pair<std::string_view, std::string> values[] = {
      {"DisplayName", "Vantiqo"},
      {"UninstallString", std::string(backupFolder) + "vantiqo_Install.exe UNINSTALL"},
      {"Publisher", "Ostrel"},
      {"DisplayVersion", "1.0"},
      {"URLInfoAbout", std::string(webAddress)},
      {"InstallLocation", folder},
      {"DisplayIcon", folder + "Vantiqo.exe,0"},
  };
  // Written in array order with no rollback: if "Publisher" fails, DisplayName and UninstallString
  // stay behind.
  for (const auto& [name, text] : values) {
    if (!machine.WriteString(RegRoot::LocalMachine, kUninstallKey, name, text)) {
      machine.Beep();
      return;
    }
  }
}

void WriteAutostart(Machine& machine, std::string_view installFolder) {
  // Deinstall deletes this value by name from kRunKey, so a renamed value has to be changed there
  // too.
  if (!machine.WriteString(RegRoot::LocalMachine, kRunKey, "AktZelvaro",
                           std::string(installFolder) + "UpdGUI.exe SLEEP"))
    machine.Beep();
}

bool RejestrujRozszerzenie(Machine& machine, std::string_view installFolder) {
  const std::string folder(installFolder);
  const RegRoot cr = RegRoot::ClassesRoot;
  // An empty value name addresses the key's default value, which is where Windows looks up the
  // program identifier for an extension.
  if (!machine.CreateKey(cr, ".zvi") || !machine.WriteString(cr, ".zvi", "", "vantiqo_Portfolio"))
    return false;
  for (const char* key :
       {"vantiqo_Portfolio", "vantiqo_Portfolio\\DefaultIcon", "vantiqo_Portfolio\\shell",
        "vantiqo_Portfolio\\shell\\open\\command", "vantiqo_Portfolio\\shell\\play\\command"})
    if (!machine.CreateKey(cr, key)) return false;
  // The && chain ends at the first failed write, so later values are not attempted. Windows
  // replaces "%1" with the path of the opened file.
  return machine.WriteString(cr, "vantiqo_Portfolio", "", "vantiqo Portfolio") &&
         machine.WriteString(cr, "vantiqo_Portfolio\\shell\\open\\command", "", folder + "Vantiqo.exe %1") &&
         machine.WriteString(cr, "vantiqo_Portfolio\\shell\\play\\command", "", folder + "Vantiqo.exe %1") &&
         machine.WriteString(cr, "vantiqo_Portfolio\\DefaultIcon", "", folder + "Vantiqo.exe,0");
}

}  // namespace vq
