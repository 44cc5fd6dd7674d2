#include "system/install_folder.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/host_file.h"

namespace vq {

namespace fs = std::filesystem;

void CopyFileBlocks(Machine& machine, const SourceFile& source, std::string_view targetWinPath,
                    const std::function<void()>& betweenBlocks) {
  const fs::path from = source.winPath.empty() ? source.hostPath : machine.HostPath(source.winPath);
  const fs::path to = machine.HostPath(targetWinPath);
  std::error_code ec;
  // Copying a file onto itself would delete the only copy first.
  if (fs::equivalent(from, to, ec)) return;
  machine.RemoveFile(targetWinPath);
  if (!fs::is_regular_file(from, ec) || fs::exists(fs::symlink_status(to, ec))) return;

  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenHostFile(from, "rb"), &std::fclose);
  if (!in) throw FileCopyError("cannot read " + from.string());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(OpenHostFile(to, "wb"), &std::fclose);
  if (!out) throw FileCopyError("cannot create " + std::string(targetWinPath));
  std::vector<char> scratch;  // only for blocks the system cannot copy itself
  for (;;) {
    const std::int64_t got = CopyHostFileBlock(in.get(), out.get(), kCopyBlockBytes, scratch);
    if (got == kHostCopyReadFailed) throw FileCopyError("cannot read " + from.string());
    if (got < 0) throw FileCopyError("cannot write " + std::string(targetWinPath));
    if (got == 0) break;
    if (betweenBlocks) betweenBlocks();
  }
  if (std::fclose(out.release()) != 0) throw FileCopyError("cannot write " + std::string(targetWinPath));
  // A program's copy stays runnable where files carry execute bits.
  constexpr auto kRun = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const auto runBits = fs::status(from, ec).permissions() & kRun;
  if (!ec && runBits != fs::perms::none) fs::permissions(to, runBits, fs::perm_options::add, ec);
}

bool PrepareInstallFolder(Machine& machine, std::string_view installFolder, std::string_view backupFolder,
                          const SourceFile& runningInstaller, bool repairMode,
                          const std::function<void()>& betweenBlocks) {
  const std::string copy = std::string(backupFolder) + "vantiqo_Install.exe";
  if (!repairMode) {
    if (machine.FileExists(copy)) machine.RemoveFile(copy);
    CopyFileBlocks(machine, runningInstaller, copy, betweenBlocks);
  } else if (!machine.FileExists(copy)) {
    // The removal a repair of an old release starts with takes the copy that
    // the uninstall entry and the next repair start, unless the copy runs.
    CopyFileBlocks(machine, runningInstaller, copy, betweenBlocks);
  }
  bool result = true;
  for (const char* file : {"UpdGUI.exe", "vqSVC.exe", "vantiqo.exe", "ssleay32.dll", "libeay32.dll",
                           "Uninstall.exe", "Licence.txt"}) {
    if (repairMode && std::string_view(file) == "vantiqo.exe") continue;
    const std::string path = std::string(installFolder) + file;
    try {
      if (machine.FileExists(path)) machine.RemoveFile(path);
    } catch (const std::exception&) {
      result = false;
    }
  }
  return result;
}

}  // namespace vq
