#pragma once
// Windows path text -> drive letter and components, and components -> a host
// path inside the machine root, found without regard to letter case.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::sandbox {

struct WinPath {
  char drive = 'c';                     // lower case
  std::vector<std::string> components;  // no empty, "." or ".." parts

  // "C:\a\b" (no trailing separator; "C:\" for a drive root).
  std::string Text() const;
};

// Parses `text` against `currentDir` (an absolute WinPath). Accepts "\" and
// "/", ignores empty components and ".", pops on "..". std::nullopt for a UNC
// or device path, a ".." above the drive root, or a bad drive letter.
std::optional<WinPath> ParseWinPath(std::string_view text, const WinPath& currentDir);

// Maps a parsed path under `root` (canonical). Each existing component is found
// without regard to case. Every symbolic link met on the way (the last
// component only when followLast) is read and followed step by step, dangling
// or not, through chains and relative targets; std::nullopt when any step
// would leave root or the result is not on one of its drives. The result
// names no link but the last component when it is not followed.
std::optional<std::filesystem::path> ResolveHost(const std::filesystem::path& root, const WinPath& path,
                                                 bool followLast);

// False when the folder of `host` (a resolved path inside root) holds a link
// named after it ("<name>-journal", "<name>.tmp", ...) that leads out of
// root: a library that opens `host` may create such companions. An existing
// folder has none.
bool CompanionsStayInside(const std::filesystem::path& root, const std::filesystem::path& host);

// The Windows path of a host path inside root ("drive_x/..." only).
std::optional<WinPath> WinPathOfHost(const std::filesystem::path& root, const std::filesystem::path& host);

// True when `p` (absolute, lexically normal) is root or lies below it.
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& p);

}  // namespace vq::sandbox
