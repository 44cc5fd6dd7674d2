#pragma once
// Program files: the published file list (FileVer), and the walk that
// restores, plans or downloads the archives of missing or changed files.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/local_time.h"
#include "service/service_context.h"

namespace vq {

class SqlConnection;

struct ProgramFolders {
  std::string installFolder;  // Windows path, trailing backslash
  std::string dataFolder;     // Windows path, trailing backslash
  std::string DownloadFolder() const { return dataFolder + "Pobrane\\"; }
};

// Copies the rows of a file-list answer whose digest was checked
// (`answerText`: the cut answer in the ANSI code page, digest line first)
// into FileVer; throws when the store fails.
void StoreFileList(const ServiceContext& ctx, SqlConnection& store, std::string_view answerText,
                   const std::function<LocalTime()>& clock = NowLocal);

// Copies the service's file list into FileVer; true for any valid answer.
bool FetchFileList(const ServiceContext& ctx, SqlConnection& store,
                   const std::function<LocalTime()>& clock = NowLocal);

// Where a published file lives: the installation folder for ".exe" and
// "licencja" names (any case), the data folder otherwise.
std::string TargetFolderFor(const ProgramFolders& folders, const std::string& fileName);

// Walks FileVer. Listing mode (download false) appends the archives to fetch
// to `plan`; fetching mode downloads and unpacks them. False when a freshly
// fetched file does not match its published digest.
bool SyncProgramFiles(const ServiceContext& ctx, SqlConnection& store, const ProgramFolders& folders,
                      bool download, std::vector<std::string>& plan,
                      const std::function<LocalTime()>& clock = NowLocal);

// The managed FileVer files (MD other than "0") that are missing, differ
// from their published digest, or whose row names cannot be paths.
std::vector<std::string> UnsettledProgramFiles(const ServiceContext& ctx, SqlConnection& store,
                                               const ProgramFolders& folders);

bool DownloadProgramFile(const ServiceContext& ctx, SqlConnection& store, const ProgramFolders& folders,
                         const std::string& targetFolder, const std::string& zipName,
                         const std::function<LocalTime()>& clock = NowLocal);

bool RestoreFromCache(const ServiceContext& ctx, const ProgramFolders& folders,
                      const std::string& targetFolder, const std::string& keptWinPath,
                      const std::string& expectedMd5, const std::string& zipName);

}  // namespace vq
