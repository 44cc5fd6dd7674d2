/*
 * Removes an installation with helpers for services, processes, windows, registry keys and folder
 * trees. Deinstall runs them in a fixed order: service and programs are ended first so that their
 * files can be deleted, then registry keys go, then files, data folders and shortcuts, and last
 * the autostart values. The installation folder comes from the machine setting "Katalog", so that
 * value must still be readable when the file phase starts. One try block spans the run, so an
 * exception that leaves a step skips the later ones.
 */
#include "system/uninstall.h"

#include <chrono>
#include <thread>

#include "common/text.h"
#include "system/folders.h"
#include "system/registry_entries.h"
#include "system/shortcuts.h"

namespace vq {

namespace {

constexpr auto kCloseWait = std::chrono::milliseconds(5000);
constexpr std::uint64_t kServiceWaitMs = 5000;

}  // namespace

bool StopService(Machine& machine, std::string_view serviceName) {
  // An accepted stop request is not enough: the state is read back, and a service that is still
  // stopping or can no longer be found gives false.
  if (!machine.StopService(serviceName)) return false;
  const auto service = machine.FindService(serviceName);
  return service && service->state == ServiceState::Stopped;
}

void DeleteServiceEntry(Machine& machine, std::string_view serviceName) {
  machine.StopService(serviceName);
  machine.DeleteService(serviceName);
}

std::uint32_t FindServiceState(const Machine& machine, std::string_view displayName) {
  std::uint32_t state = 0;
  // The loop does not stop at a match, so with duplicate display names the last one decides.
  for (const auto& s : machine.Services())
    if (s.displayName == displayName) state = static_cast<std::uint32_t>(s.state);
  return state;
}

std::optional<std::uint32_t> FindProcess(const Machine& machine, std::string_view exeName) {
  if (auto p = machine.FindProcess(exeName)) return p->pid;
  return std::nullopt;
}

bool KillProcess(Machine& machine, std::uint32_t pid) {
  switch (machine.KillProcess(pid)) {
    // An ordinary outcome, since a process may exit between lookup and kill. Failed throws
    // instead, which inside Deinstall ends the whole removal.
    case KillResult::NotFound:
      return false;
    case KillResult::Ended:
      return true;
    case KillResult::Failed:
      break;
  }
  throw ProcessTerminationError("cannot end process " + std::to_string(pid));
}

void CloseWindowClass(Machine& machine, std::string_view className) {
  const auto window = machine.FindWindowByClass(className);
  if (!window) return;
  machine.RequestWindowClose(*window, kCloseWait);
  // Calls the machine directly rather than the KillProcess above, so a process that cannot be
  // ended is ignored here and does not throw.
  if (machine.WindowExists(*window)) machine.KillProcess(window->pid);
}

bool DeleteKeyTree(Machine& machine, RegRoot root, std::string_view keyPath) {
  if (machine.DeleteKey(root, keyPath)) return true;
  if (!machine.KeyExists(root, keyPath)) return false;
  const auto subKeys = machine.SubKeys(root, keyPath);
  // With no subkeys in the way, the failed deletion had another cause, which descending would not
  // cure.
  if (subKeys.empty()) return false;
  for (const auto& v : machine.Values(root, keyPath)) machine.DeleteValue(root, keyPath, v.name);
  const std::string base = std::string(keyPath) + "\\";
  for (const auto& sub : subKeys) DeleteKeyTree(machine, root, base + sub);
  return false;
}

bool DeleteFolderTree(Machine& machine, const std::string& base, const std::string& relative) {
  const std::string folder = base + relative;
  bool result = true;
  for (const auto& entry : machine.ListFolder(folder)) {
    if (entry.IsFolder()) {
      // Only the relative part grows: base "C:\D\" with "Log" lists "C:\D\Log", and its subfolder
      // "old" is visited as "Log\old".
      DeleteFolderTree(machine, base, relative + "\\" + entry.name);
      continue;
    }
    const std::string file = folder + "\\" + entry.name;
    // Windows refuses to delete a read-only file, so that bit is cleared first. Reparse points are
    // left out because an attribute change could reach the link's target.
    if (!(entry.attributes & kAttrReparsePoint))
      machine.SetAttributes(file, entry.attributes & ~std::uint32_t{kAttrReadOnly | kAttrHidden});
    if (!machine.RemoveFile(file)) result = false;
  }
  // Comes last because Windows removes only empty folders; its outcome does not affect the result.
  machine.RemoveFolder(folder);
  return result;
}

void Deinstall(Machine& machine, UserInterface& ui, bool full) {
  try {
    StopService(machine, "vqUpd_SVC");
    // Windows compares service names without case, so this is the service stopped one line
    // earlier.
    if (full) DeleteServiceEntry(machine, "vQUpd_SVC");
    // The clock starts before the windows are closed, so that time counts against the service
    // wait: 3000 ms spent there leaves 2000 ms for the loop below.
    const std::uint64_t start = machine.TickCount();
    CloseWindowClass(machine, "TZELVAROGL");
    CloseWindowClass(machine, "TAktualizatorZV");
    if (full) {
      if (FindServiceState(machine, "Vantiqo Updater Service") != 0) {
        // Waits for the entry to disappear, not just to stop, as Windows drops a deleted service
        // only once it has stopped and its handles are closed. The process is killed only if the
        // entry outlasts the limit.
        while (FindServiceState(machine, "Vantiqo Updater Service") != 0 &&
               machine.TickCount() - start < kServiceWaitMs) {
          // The wait runs on the calling thread, so events are pumped to keep the interface
          // responding.
          ui.ProcessPendingEvents();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (FindServiceState(machine, "Vantiqo Updater Service") != 0)
          if (const auto pid = FindProcess(machine, "vqSVC.exe")) KillProcess(machine, *pid);
      }
    } else if (const auto pid = FindProcess(machine, "vqSVC.exe")) {
      // The clean-up before an installation does not wait for the service; its process is ended at
      // once, if one is running.
      KillProcess(machine, *pid);
    }

    DeleteKeyTree(machine, RegRoot::ClassesRoot, ".zvi");
    DeleteKeyTree(machine, RegRoot::ClassesRoot, "vantiqo_Portfolio");
    DeleteKeyTree(machine, RegRoot::LocalMachine, kUninstallKey);

    const std::string installFolder = ReadMachineSetting(machine, ui, kAppKey, "Katalog");
    // Guards against deleting from a drive root: "" and "C:\" (3 characters) are refused, "C:\AB\"
    // (6) passes. When it refuses, the data folders and shortcuts are left alone as well.
    if (CharCount(installFolder) > 4) {
      for (const char* file :
           {"UpdGUI.exe", "brdata.brd", "AktSRV.exe", "vqSVC.exe", "am.ico", "Vantiqo.exe", "Licence.txt"})
        machine.RemoveFile(installFolder + file);
      const std::string userPath = GetUserPath(machine, ui);
      const std::string allUserPath = GetAllUserPath(machine, ui);
      const std::string userData = userPath + "\\vantiqo\\";
      const std::string data = allUserPath + "\\vantiqo\\";
      // An unresolved application data folder would make these "\vantiqo\..."
      // on the current drive, possibly an installation folder: skip them then.
      if (!userPath.empty())
        for (const char* sub : {"Log", "Data", "Help", "Pobrane", "Temp", "Backup"})
          DeleteFolderTree(machine, userData, sub);
      if (!allUserPath.empty())
        for (const char* sub : {"Log", "Data", "Help", "Pobrane", "Temp", "Settings", "Backup"})
          DeleteFolderTree(machine, data, sub);
      machine.RemoveFile(data + "Settings\\settings.db");
      // The per-user folder list above leaves out "Settings", so only this one file is deleted
      // there and others in that folder stay.
      machine.RemoveFile(userData + "Settings\\settings.db");
      machine.RemoveFile(userData + "kolory.dat");
      machine.RemoveFile(userData + "Aktualizator.md5");
      RemoveShortcuts(machine);
    }

    // Placed outside the length check so that autostart goes even when no installation folder is
    // known.
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine})
      for (const char* value : {"AktZelvaro", "Aktualizator"}) machine.DeleteValue(root, kRunKey, value);
  } catch (const std::exception&) {
    // An error ends the removal where it happened; nothing is reported.
  }
}

}  // namespace vq
