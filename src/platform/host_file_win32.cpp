/*
 * Opens files by their wide-character path and copies blocks between two open files through a
 * caller-owned buffer that is reused from block to block.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_file.h"

namespace vq {

std::FILE* OpenHostFile(const std::filesystem::path& file, const char* mode) {
  // Modes are plain ASCII ("rb", "wb").
  const std::string narrow(mode);
  const std::wstring wide(narrow.begin(), narrow.end());
  return _wfopen(file.c_str(), wide.c_str());
}

std::int64_t CopyHostFileBlock(std::FILE* from, std::FILE* to, std::size_t length,
                               std::vector<char>& buffer) {
  if (buffer.size() < length) buffer.resize(length);
  const std::size_t got = std::fread(buffer.data(), 1, length, from);
  // A short read is still written and counted; an error is reported only when a call reads
  // nothing.
  if (got == 0) return std::ferror(from) ? kHostCopyReadFailed : 0;
  if (std::fwrite(buffer.data(), 1, got, to) != got) return kHostCopyWriteFailed;
  return static_cast<std::int64_t>(got);
}

}  // namespace vq
