#include "platform/host_file.h"

namespace vq {

std::FILE* OpenHostFile(const std::filesystem::path& file, const char* mode) {
  return std::fopen(file.c_str(), mode);
}

}  // namespace vq
