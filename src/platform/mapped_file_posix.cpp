/*
 * Makes and releases a shared read-write mapping through POSIX calls. Create and OpenExisting both
 * open a descriptor, settle the size and map that many bytes; a failing step ends in
 * CloseAndThrow. The finished object owns descriptor and view until Release, and DropPages works
 * on that view in between.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/mapped_file.h"

namespace vq {
namespace {

// Closes the descriptor and throws with the errno of the failed call.
[[noreturn]] void CloseAndThrow(int fd, const std::string& what, const std::filesystem::path& file) {
  // Read before close(), which may overwrite errno.
  const int e = errno;
  if (fd >= 0) ::close(fd);
  throw std::system_error(e, std::generic_category(), what + " " + file.string());
}

}  // namespace

MappedFile MappedFile::Create(const std::filesystem::path& file, std::uint64_t size) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) CloseAndThrow(fd, "Cannot create", file);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) CloseAndThrow(fd, "Cannot size", file);
  // mmap refuses a length of 0, so a zero `size` ends in the exception below.
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) CloseAndThrow(fd, "Cannot map", file);
  return MappedFile(fd, static_cast<std::byte*>(view), size);
}

MappedFile MappedFile::OpenExisting(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) CloseAndThrow(fd, "Cannot open", file);
  struct stat st {};
  if (::fstat(fd, &st) != 0) CloseAndThrow(fd, "Cannot map", file);
  if (st.st_size <= 0) {
    // fstat succeeded, so errno has to be set for CloseAndThrow to report.
    errno = EINVAL;
    CloseAndThrow(fd, "Cannot map", file);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) CloseAndThrow(fd, "Cannot map", file);
  return MappedFile(fd, static_cast<std::byte*>(view), size);
}

void MappedFile::Release() {
  if (view_ != nullptr) ::munmap(view_, size_);
  if (file_ >= 0) ::close(static_cast<int>(file_));
  // With the fields reset, a second call, such as the destructor's, does nothing.
  view_ = nullptr;
  file_ = -1;
  size_ = position_ = 0;
}

void MappedFile::DropPages(std::uint64_t offset, std::uint64_t length) {
  // Whole pages inside the range only; the data stays in the page cache.
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (offset >= size_) return;
  const std::uint64_t end = std::min(offset + length, size_);
  // The start rounds up and the end down. With 4096-byte pages in a large enough file, offset 5000
  // and length 10000 give 8192 to 12288, one page.
  const std::uint64_t first = (offset + page - 1) / page * page;
  const std::uint64_t last = end / page * page;
  if (last > first) ::madvise(view_ + first, last - first, MADV_DONTNEED);
}

}  // namespace vq
