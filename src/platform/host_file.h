#pragma once
// C stdio on a host path whatever its letters: the path's own characters
// reach the operating system (wide characters on Windows).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vq {

// std::fopen on a host path; nullptr when it fails.
std::FILE* OpenHostFile(const std::filesystem::path& file, const char* mode);

// Copies up to `length` bytes from the position of `from` to that of `to`
// (both opened in binary mode and not read or written through stdio
// otherwise), inside the system where it can, with no trip through this
// process's memory. A block that must go through memory goes through
// `scratch`, grown to `length` the first time; the caller keeps it for the
// next blocks. The count copied, 0 at the end of `from`, or one of:
inline constexpr std::int64_t kHostCopyReadFailed = -1;
inline constexpr std::int64_t kHostCopyWriteFailed = -2;
std::int64_t CopyHostFileBlock(std::FILE* from, std::FILE* to, std::size_t length,
                               std::vector<char>& scratch);

// A host path as UTF-8, for libraries that take file names as UTF-8 on every
// system (SQLite); std::filesystem::path::string() is not UTF-8 everywhere.
inline std::string Utf8HostPath(const std::filesystem::path& file) {
  const std::u8string text = file.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vq
