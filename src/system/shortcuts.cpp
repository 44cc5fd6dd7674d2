/*
 * Creates and removes the product's .lnk files in the desktop, quick-launch and Start-menu places
 * named by the registry's Shell Folders key. CreateShortcut resolves the all-users places plus the
 * current user's quick launch, then saves one link wherever the check boxes and allPlaces permit.
 * RemoveShortcuts runs the same steps for the all-users side and the current user's side and
 * leaves the rest of each program folder to DeleteFolderTree.
 */
#include "system/shortcuts.h"

#include "system/uninstall.h"

namespace vq {

namespace {

constexpr std::string_view kShellFolders =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::string_view kQuickLaunch = "\\Microsoft\\Internet Explorer\\Quick Launch";

std::string ShellFolder(const Machine& machine, RegRoot root, std::string_view name) {
  return machine.ReadString(root, kShellFolders, name).value_or("");
}

}  // namespace

void CreateShortcut(Machine& machine, const FolderChoice& folders, std::string_view targetFile,
                    std::string_view shortcutName, bool allPlaces) {
  const std::string target = folders.installFolder + std::string(targetFile);
  // Keeps everything up to the last backslash: "C:\App\x.exe" gives "C:\App\". With no backslash,
  // rfind returns npos, adding 1 wraps to 0 and the result is empty.
  const std::string workingDir = target.substr(0, target.rfind('\\') + 1);
  const std::string linkName = std::string(shortcutName) + ".lnk";

  const std::string desktop = ShellFolder(machine, RegRoot::LocalMachine, "Common Desktop");
  const std::string commonQuick =
      ShellFolder(machine, RegRoot::LocalMachine, "Common AppData") + std::string(kQuickLaunch);
  const std::string userQuick =
      ShellFolder(machine, RegRoot::CurrentUser, "AppData") + std::string(kQuickLaunch);
  const std::string startMenu = ShellFolder(machine, RegRoot::LocalMachine, "Common Start Menu");
  const std::string programs = ShellFolder(machine, RegRoot::LocalMachine, "Common Programs") + "\\vantiqo\\";

  // Has to happen before save(programs) below, which needs the folder to exist; without the
  // Start-menu choice no folder is made.
  if (folders.startMenu && !machine.FolderExists(programs)) machine.CreateFolder(programs);
  auto save = [&](const std::string& place) {
    machine.CreateShellLink(place + "\\" + linkName, target, workingDir);
  };
  // With allPlaces false the link can only land in the program folder, and only if the Start-menu
  // box is set.
  if (allPlaces) {
    if (folders.desktop) save(desktop);
    if (folders.taskbar) {
      save(commonQuick);
      save(userQuick);
    }
    if (folders.startMenu) save(startMenu);
  }
  if (folders.startMenu) save(programs);
}

void RemoveShortcuts(Machine& machine) {
  struct Side {
    RegRoot root;
    const char *desktop, *appData, *startMenu, *programs;
    std::initializer_list<const char*> programLinks;
  };
  // The sides differ in their registry value names and in two link names. These strings are used
  // literally as file names, so a changed spelling would address a different file.
  const Side sides[] = {
      {RegRoot::LocalMachine,
       "Common Desktop",
       "Common AppData",
       "Common Start Menu",
       "Common Programs",
       {"vantiqo.lnk", "Data updater.lnk", "Licence agreement.lnk", "Uninstall.lnk"}},
      {RegRoot::CurrentUser,
       "Desktop",
       "AppData",
       "Start Menu",
       "Programs",
       {"vantiqo.lnk", "Data updater.lnk", "Licence.lnk", "Unistall.lnk"}},
  };
  // The check-box choices are not available here, so each place is tried on both sides. RemoveFile
  // results are ignored, which lets the loop go on when a link was never created.
  for (const Side& side : sides) {
    const std::string programs = ShellFolder(machine, side.root, side.programs);
    machine.RemoveFile(ShellFolder(machine, side.root, side.desktop) + "\\vantiqo.lnk");
    machine.RemoveFile(ShellFolder(machine, side.root, side.appData) + std::string(kQuickLaunch) + "\\" +
                       "vantiqo.lnk");
    machine.RemoveFile(ShellFolder(machine, side.root, side.startMenu) + "\\" + "vantiqo.lnk");
    for (const char* link : side.programLinks) machine.RemoveFile(programs + "\\vantiqo\\" + link);
    // Without the value the tree would be "\vantiqo" on the current drive,
    // which may well be an installation folder: never delete that.
    if (!programs.empty()) DeleteFolderTree(machine, programs + "\\", "vantiqo");
  }
}

}  // namespace vq
