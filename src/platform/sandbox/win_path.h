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
// without regard to case. A symbolic link met on the way is followed only when
// it stays inside root (the last component only when followLast); std::nullopt
// when the path would leave root.
std::optional<std::filesystem::path> ResolveHost(const std::filesystem::path& root,
                                                 const WinPath& path, bool followLast);

// The Windows path of a host path inside root ("drive_x/..." only).
std::optional<WinPath> WinPathOfHost(const std::filesystem::path& root,
                                     const std::filesystem::path& host);

// True when `p` (absolute, lexically normal) is root or lies below it.
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& p);

}  // namespace vq::sandbox
