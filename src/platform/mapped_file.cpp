/*
 * Copies to and from a mapped view, with each range cut to the mapped size before memory is
 * touched. Read and Write pass position_ to ReadAt and WriteAt, which ask Clamp how much fits, and
 * then advance by the count copied. A moved-from or released object has size_ 0, so its accesses
 * copy nothing.
 */
#include "platform/mapped_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The parts that do not depend on the operating system; mapped_file_posix.cpp
// and mapped_file_win32.cpp make, flush and release the mapping.
namespace vq {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : file_(other.file_), view_(other.view_), size_(other.size_), position_(other.position_) {
  // Leaves the source empty, so its destructor neither unmaps nor closes what now belongs here.
  other.file_ = -1;
  other.view_ = nullptr;
  other.size_ = other.position_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // Our own mapping goes first; the swaps then hand the emptied fields to `other`.
    Release();
    std::swap(file_, other.file_);
    std::swap(view_, other.view_);
    std::swap(size_, other.size_);
    std::swap(position_, other.position_);
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

std::size_t MappedFile::Clamp(std::uint64_t offset, std::size_t length) const {
  // Also keeps size_ - offset from wrapping. With size_ 100, offset 90 and length 20 give 10.
  if (offset >= size_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
}

std::size_t MappedFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  const std::size_t n = Clamp(offset, length);
  if (n > 0) std::memcpy(buffer, view_ + offset, n);
  return n;
}

std::size_t MappedFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) {
  const std::size_t n = Clamp(offset, length);
  if (n > 0) std::memcpy(view_ + offset, buffer, n);
  return n;
}

std::span<std::byte> MappedFile::Window(std::uint64_t offset, std::uint64_t length) {
  // The span points into the mapping itself and must not be used after Release.
  if (offset >= size_) return {};
  return {view_ + offset, static_cast<std::size_t>(std::min(length, size_ - offset))};
}

void MappedFile::ZeroRange(std::uint64_t offset, std::uint64_t length) {
  if (offset >= size_) return;
  std::memset(view_ + offset, 0, static_cast<std::size_t>(std::min(length, size_ - offset)));
}

std::size_t MappedFile::Read(void* buffer, std::size_t length) {
  const std::size_t n = ReadAt(position_, buffer, length);
  position_ += n;
  return n;
}

std::size_t MappedFile::Write(const void* buffer, std::size_t length) {
  const std::size_t n = WriteAt(position_, buffer, length);
  position_ += n;
  return n;
}

}  // namespace vq
