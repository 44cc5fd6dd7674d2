/*
 * Fills the registry with the uninstall entry, the autostart value and the application-key
 * settings, then creates two shortcuts. No step uses the result of an earlier one, and a setting
 * that cannot be written only beeps, so the remaining steps still run.
 */
#include "system/initial_values.h"

#include "common/release.h"
#include "platform/machine.h"
#include "system/registry_entries.h"
#include "system/shortcuts.h"

namespace vq {

void WriteInitialValues(Machine& machine, const InitialValuesInput& input) {
  const std::string& installFolder = input.folders.installFolder;
  WriteUninstallEntry(machine, installFolder, input.backupFolder, input.webAddress);
  WriteAutostart(machine, installFolder);

  WriteUserSetting(machine, "Tour", "");
  WriteUserSetting(machine, "EMAIL", input.account.email);
  WriteUserSetting(machine, "PUNU", input.account.phone);
  WriteUserSetting(machine, "DataAktualizacji", "Brak");
  // The same name has two meanings: under the user root it holds the data folder, under the
  // machine root the installation folder, which Deinstall reads to find the files to delete.
  WriteUserSetting(machine, "Katalog", input.dataFolder);
  WriteMachineSetting(machine, "Katalog", installFolder);
  WriteMachineSetting(machine, "Profile", "1");
  WriteMachineSetting(machine, "Wersja", std::to_string(kInstallerRelease));
  // Without a proxy only "PE" changes; "PA" and "PP" keep what registration wrote.
  WriteMachineSetting(machine, "PE", input.proxy.useProxy ? "1" : "0");
  if (input.proxy.useProxy) {
    WriteMachineSetting(machine, "PA", input.proxy.host);
    WriteMachineSetting(machine, "PP", input.proxy.portText);
  }
  // A repair leaves the user's stored value alone instead of resetting it; the same holds for
  // "Wysylka" below.
  if (!input.repairMode) WriteUserSetting(machine, "JednostkiDo", "2002-01-01");
  WriteMachineSetting(machine, "Przypomnij", "2001-01-01");
  WriteMachineSetting(machine, "Relase", "8_2_0");
  if (!input.repairMode) WriteUserSetting(machine, "Wysylka", "0");

  CreateShortcut(machine, input.folders, "UpdGUI.exe", "Data Updater", false);
  CreateShortcut(machine, input.folders, "vantiqo.exe", "vantiqo", true);
}

}  // namespace vq
