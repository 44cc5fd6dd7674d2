/*
 * Takes the embedded payloads and puts them on the machine: the store template as two plain files,
 * the service as an unpacked archive. File work goes through two helpers that turn exceptions and
 * error codes into false, so a failed copy does not stop the next one.
 */
#include "stores/installed_payloads.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive.h"
#include "platform/machine.h"
#include "stores/embedded_resources.h"
#include "system/registry_entries.h"

namespace vq {

namespace {

// Replaces a file's content, as Windows would: never a read-only file, never
// into a missing folder.
bool WriteWholeFile(Machine& machine, const std::string& winPath, std::string_view bytes) {
  try {
    const auto attributes = machine.GetAttributes(winPath);
    // A path without attributes passes on to be created; a read-only file or a folder of that name
    // is refused before truncation.
    if (attributes && (*attributes & (kAttrReadOnly | kAttrDirectory)) != 0) return false;
    const std::filesystem::path host = machine.HostPath(winPath);
    if (!std::filesystem::is_directory(host.parent_path())) return false;
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the state tested next also covers a late write error.
    out.close();
    return static_cast<bool>(out);
  } catch (const std::exception&) {
    return false;
  }
}

bool RenameFile(Machine& machine, const std::string& fromWinPath, const std::string& toWinPath) {
  try {
    std::error_code ec;
    std::filesystem::rename(machine.HostPath(fromWinPath), machine.HostPath(toWinPath), ec);
    return !ec;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool ExtractPortfolioStore(Machine& machine, std::string_view dataFolder, std::string_view userPath) {
  const auto store = FindEmbeddedResource(kPortfolioTemplateResource);
  if (!store) return false;
  // No separator is inserted here, so dataFolder must end in a backslash, while userPath below
  // must not.
  const bool allUsers = WriteWholeFile(machine, std::string(dataFolder) + "Settings\\portfele.db", *store);

  const std::string userSettings = std::string(userPath) + "\\vantiqo\\Settings\\";
  const std::string userStore = userSettings + "portfele.db";
  bool perUser = false;
  if (machine.FileExists(userStore)) {
    const std::string kept = userSettings + std::to_string(machine.TickCount()) + ".db";
    // The template is written only after the old store has been moved aside; if the rename fails,
    // that store stays as it is.
    if (RenameFile(machine, userStore, kept)) perUser = WriteWholeFile(machine, userStore, *store);
  } else {
    perUser = WriteWholeFile(machine, userStore, *store);
  }
  return allUsers && perUser;
}

bool ExtractUpdaterService(Machine& machine, std::string_view installFolder) {
  // Both values are emptied before the archive is looked up, so this happens even when the
  // function returns false.
  WriteMachineSetting(machine, "BRAN", "");
  WriteMachineSetting(machine, "TOUR", "");
  const auto archive = FindEmbeddedResource(kUpdaterServiceResource);
  if (!archive) return false;
  return ExtractArchive(machine, *archive, installFolder).Ok();
}

}  // namespace vq
