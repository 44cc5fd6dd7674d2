#pragma once
// A read-write shared mapping of a whole host file, for the group data
// stores: one implementation per operating system behind one interface.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace vq {

// Every access is a positioned copy cut short at the end of the mapping.
class MappedFile {
 public:
  // Creates (replacing) the file with `size` zero bytes and maps it. Throws
  // std::system_error when the file or the mapping cannot be made.
  static MappedFile Create(const std::filesystem::path& file, std::uint64_t size);
  // Maps an existing file as it is. Throws std::system_error.
  static MappedFile OpenExisting(const std::filesystem::path& file);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::uint64_t Size() const { return size_; }

  void Seek(std::uint64_t position) { position_ = position < size_ ? position : size_; }
  std::uint64_t Position() const { return position_; }
  // Copy from / to the current position and advance; the count actually copied.
  std::size_t Read(void* buffer, std::size_t length);
  std::size_t Write(const void* buffer, std::size_t length);

  // Positioned copies that leave the current position alone (safe from
  // several threads on disjoint ranges).
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;
  std::size_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t length);
  void ZeroRange(std::uint64_t offset, std::uint64_t length);
  // A writable window of the view, cut short at the end of the mapping, for
  // callers that copy many small records into one range.
  std::span<std::byte> Window(std::uint64_t offset, std::uint64_t length);
  // Lets go of the written pages of a range: the bytes are kept (written
  // back to the file) but no longer count against this process.
  void DropPages(std::uint64_t offset, std::uint64_t length);

  // Unmaps and closes now (the destructor does it otherwise).
  void Release();

 private:
  // `file` is the operating system's handle of the open file (a descriptor
  // or a HANDLE), -1 when none.
  MappedFile(std::intptr_t file, std::byte* view, std::uint64_t size)
      : file_(file), view_(view), size_(size) {}
  std::size_t Clamp(std::uint64_t offset, std::size_t length) const;

  std::intptr_t file_ = -1;
  std::byte* view_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace vq
