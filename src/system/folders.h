#pragma once
// Where an installation keeps its files, and the creation of its folder tree.
// Folder paths end with a backslash and are joined by plain concatenation.
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/user_interface.h"
#include "common/wizard_values.h"
#include "platform/machine.h"

namespace vq {

// An input/output failure that must stop the installation run.
class SystemIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kAppKey = "SOFTWARE\\Ostrel\\vantiqo\\";

// "ProgramFilesDir" of HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion";
// "C:\Program Files" when empty or unreadable (no trailing backslash).
std::string GetProgramFilesDir(const Machine& machine);
// Per-user / all-users application data folder (no trailing backslash); "" when unknown.
std::string GetUserPath(const Machine& machine, UserInterface& ui);
std::string GetAllUserPath(const Machine& machine, UserInterface& ui);

// A string value under HKCU / HKLM; "" when the key or value is missing.
std::string ReadUserSetting(const Machine& machine, UserInterface& ui, std::string_view key,
                            std::string_view name);
std::string ReadMachineSetting(const Machine& machine, UserInterface& ui, std::string_view key,
                               std::string_view name);

// The folders CreateFolders computes, which later steps and the downloader read.
struct InstallFolders {
  std::string company;   // <Program Files>\Ostrel\ .
  std::string data;      // <all-users app data>\vantiqo\ .
  std::string temp;      // data + "Temp\"
  std::string dataData;  // data + "Data\"
  std::string backup;    // data + "Backup\"
  std::string download;  // data + "Pobrane\"
};

// The paths only, nothing created.
InstallFolders ComputeInstallFolders(const Machine& machine, UserInterface& ui);

// Creates the folder tree of an installation into folders.installFolder.
// Throws SystemIoError when the company folder cannot be created.
InstallFolders CreateFolders(Machine& machine, UserInterface& ui, const FolderChoice& folders);

// One folder level, logged: "Katalog już istnieje : " or "Nie utworzyłem ! - ".
void CreateFolderLogged(Machine& machine, UserInterface& ui, const std::string& path);

}  // namespace vq
