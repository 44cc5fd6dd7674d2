/*
 * Resolves the base folders of an installation, builds the product's folder paths from them and
 * creates the tree on disk. ComputeInstallFolders joins the base folders with fixed names and
 * creates nothing. CreateFolders calls it first, treats the company folder as the one mandatory
 * step and hands most of the others to CreateFolderLogged, which logs and goes on. The lookups
 * turn exceptions into a fallback or an empty string, so callers see an unresolved folder only as
 * empty text.
 */
#include "system/folders.h"

namespace vq {

std::string GetProgramFilesDir(const Machine& machine) {
  try {
    const auto v = machine.ReadString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                      "ProgramFilesDir");
    // An empty value counts as missing, because callers append to the result: "" would make the
    // company path start at the root of the current drive.
    if (v && !v->empty()) return *v;
  } catch (const std::exception&) {
    // falls back below
  }
  return "C:\\Program Files";
}

namespace {

std::string KnownFolderOrEmpty(const Machine& machine, UserInterface& ui, KnownFolder folder) {
  try {
    // A folder that is merely absent gives "" without a log line; only an exception is logged.
    return machine.KnownFolderPath(folder).value_or("");
  } catch (const std::exception&) {
    ui.AddLogLine("Bląd odczytu danych z rejestru, upewnij sie że masz prawa administratora.");
    return "";
  }
}

std::string ReadSetting(const Machine& machine, UserInterface& ui, RegRoot root, std::string_view key,
                        std::string_view name, std::string_view failureLine) {
  try {
    return machine.ReadString(root, key, name).value_or("");
  } catch (const std::exception&) {
    ui.AddLogLine(failureLine);
    return "";
  }
}

}  // namespace

std::string GetUserPath(const Machine& machine, UserInterface& ui) {
  return KnownFolderOrEmpty(machine, ui, KnownFolder::UserAppData);
}

std::string GetAllUserPath(const Machine& machine, UserInterface& ui) {
  return KnownFolderOrEmpty(machine, ui, KnownFolder::CommonAppData);
}

std::string ReadUserSetting(const Machine& machine, UserInterface& ui, std::string_view key,
                            std::string_view name) {
  return ReadSetting(machine, ui, RegRoot::CurrentUser, key, name, "Błąd odczytu danych z rejestru");
}

std::string ReadMachineSetting(const Machine& machine, UserInterface& ui, std::string_view key,
                               std::string_view name) {
  return ReadSetting(machine, ui, RegRoot::LocalMachine, key, name, "Bląd odczytu danych z rejestru");
}

InstallFolders ComputeInstallFolders(const Machine& machine, UserInterface& ui) {
  InstallFolders f;
  f.company = GetProgramFilesDir(machine) + "\\" + "Ostrel" + "\\";
  // Must be set before the four folders below, which extend it. GetAllUserPath returns no trailing
  // backslash, so the joined text supplies it.
  f.data = GetAllUserPath(machine, ui) + "\\vantiqo\\";
  f.temp = f.data + "Temp\\";
  f.dataData = f.data + "Data\\";
  f.backup = f.data + "Backup\\";
  f.download = f.data + "Pobrane\\";
  return f;
}

void CreateFolderLogged(Machine& machine, UserInterface& ui, const std::string& path) {
  if (machine.FolderExists(path)) {
    ui.AddLogLine("Katalog już istnieje : " + path);
    return;
  }
  if (!machine.CreateFolder(path)) ui.AddLogLine("Nie utworzyłem ! - " + path);
}

InstallFolders CreateFolders(Machine& machine, UserInterface& ui, const FolderChoice& folders) {
  InstallFolders f = ComputeInstallFolders(machine, ui);
  // Checked and created first because the installation folder may lie below it; a failure here
  // throws before any other folder is made.
  if (!machine.FolderExists(f.company) && !machine.CreateFolder(f.company))
    throw SystemIoError("cannot create the folder " + f.company);
  CreateFolderLogged(machine, ui, folders.installFolder);
  // Each call creates one level, so this parent has to come before Backup, Settings, Temp and the
  // rest.
  CreateFolderLogged(machine, ui, f.data);
  // The Log folder bypasses CreateFolderLogged, so neither its presence nor a failed creation
  // shows up in the log.
  if (!machine.FolderExists(f.data + "Log\\")) machine.CreateFolder(f.data + "Log\\");
  CreateFolderLogged(machine, ui, f.backup);
  CreateFolderLogged(machine, ui, f.data + "Settings\\");
  CreateFolderLogged(machine, ui, f.temp);
  CreateFolderLogged(machine, ui, f.dataData);
  CreateFolderLogged(machine, ui, f.download);
  return f;
}

}  // namespace vq
