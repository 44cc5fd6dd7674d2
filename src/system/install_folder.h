#pragma once
// The installer copy in the Backup folder and the clearing of the program
// files that every installation fetches anew.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vq {

class FileCopyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file named either by its Windows path in the machine or by a host path
// (the running installer's own executable, for example).
struct SourceFile {
  static SourceFile Windows(std::string path) { return {std::move(path), {}}; }
  static SourceFile Host(std::filesystem::path path) { return {{}, std::move(path)}; }
  std::string winPath;
  std::filesystem::path hostPath;
};

// Each block is copied by the system where it can (CopyHostFileBlock): a
// program copy of tens of megabytes takes a few hundred calls.
inline constexpr std::size_t kCopyBlockBytes = std::size_t{256} * 1024;

// Deletes the target, then, if the source exists and the target is gone,
// copies in blocks of kCopyBlockBytes. Throws FileCopyError on a read or write error.
// `betweenBlocks`, when given, runs after each block (a window keeps answering
// while a large file is copied on its thread).
void CopyFileBlocks(Machine& machine, const SourceFile& source, std::string_view targetWinPath,
                    const std::function<void()>& betweenBlocks = {});

// Keeps a copy of the running installer in backupFolder + "vantiqo_Install.exe"
// (renewed, or in repair mode only made when it is missing) and deletes the
// re-fetched program files from the installation folder. Copy errors
// propagate; false when a deletion raised.
bool PrepareInstallFolder(Machine& machine, std::string_view installFolder, std::string_view backupFolder,
                          const SourceFile& runningInstaller, bool repairMode,
                          const std::function<void()>& betweenBlocks = {});

}  // namespace vq
