#pragma once
// C stdio on a host path whatever its letters: the path's own characters
// reach the operating system (wide characters on Windows).
#include <cstdio>
#include <filesystem>
#include <string>

namespace vq {

// std::fopen on a host path; nullptr when it fails.
std::FILE* OpenHostFile(const std::filesystem::path& file, const char* mode);

// A host path as UTF-8, for libraries that take file names as UTF-8 on every
// system (SQLite); std::filesystem::path::string() is not UTF-8 everywhere.
inline std::string Utf8HostPath(const std::filesystem::path& file) {
  const std::u8string text = file.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vq
