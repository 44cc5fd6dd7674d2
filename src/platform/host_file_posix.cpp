#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host_file.h"

namespace vq {

std::FILE* OpenHostFile(const std::filesystem::path& file, const char* mode) {
  return std::fopen(file.c_str(), mode);
}

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::int64_t CopyHostFileBlock(std::FILE* from, std::FILE* to, std::size_t length,
                               std::vector<char>& buffer) {
  const int in = fileno(from), out = fileno(to);
  ssize_t n;
  do {
    n = copy_file_range(in, nullptr, out, nullptr, length, 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return n;
  // Not between these files (other file systems, an old kernel), or a fault
  // this call cannot say the side of: the block goes through memory, where a
  // fault shows as the read's or the write's.
  if (buffer.size() < length) buffer.resize(length);
  do {
    n = read(in, buffer.data(), length);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return kHostCopyReadFailed;
  if (n == 0) return 0;
  return WriteAll(out, buffer.data(), static_cast<std::size_t>(n)) ? n : kHostCopyWriteFailed;
}

}  // namespace vq
