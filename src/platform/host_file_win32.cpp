#include <cstdio>
#include <string>

#include "platform/host_file.h"

namespace vq {

std::FILE* OpenHostFile(const std::filesystem::path& file, const char* mode) {
  // Modes are plain ASCII ("rb", "wb").
  const std::string narrow(mode);
  const std::wstring wide(narrow.begin(), narrow.end());
  return _wfopen(file.c_str(), wide.c_str());
}

}  // namespace vq
