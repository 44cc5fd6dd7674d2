#include "downloader/group_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace vq {
namespace {

template <typename T>
void Put(std::byte* at, T value) {
  using U = std::make_unsigned_t<T>;
  auto u = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::byte>((u >> (8 * i)) & 0xFF);
}

template <typename T>
T Get(const std::byte* at) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(std::to_integer<U>(at[i])) << (8 * i);
  return static_cast<T>(u);
}

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& file) {
  throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

}  // namespace

int RecordSize(std::string_view groupName) {
  return groupName == "Akcje" || groupName == "Indexy_GPW" || groupName == "NC" ? 20 : 4;
}

std::int64_t ChangePct(std::int64_t lastValue, std::int64_t prevValue) {
  if (prevValue == 0) return kNoPrevChangePct;
  // (last - prev) * 100 / prev percent, kept in ten-thousandths; exact integer
  // division so ties round to even without floating-point noise.
  std::int64_t num = (lastValue - prevValue) * 1000000;
  std::int64_t den = prevValue;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  if (r < 0) {
    r += den;
    --q;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

void EncodeSlot(const IndexSlot& s, std::span<std::byte, kSlotBytes> out) {
  std::byte* p = out.data();
  std::memset(p, 0, kSlotBytes);
  Put<std::int32_t>(p + 0, s.NRID);
  Put<std::uint16_t>(p + 4, s.FirstDate);
  Put<std::uint16_t>(p + 6, s.LastDate);
  Put<std::int64_t>(p + 16, s.LastValue);
  Put<std::int64_t>(p + 24, s.PrevValue);
  Put<std::uint16_t>(p + 32, s.PrevDate);
  Put<std::int64_t>(p + 34, s.ChangePct);
}

IndexSlot DecodeSlot(std::span<const std::byte, kSlotBytes> in) {
  const std::byte* p = in.data();
  IndexSlot s;
  s.NRID = Get<std::int32_t>(p + 0);
  s.FirstDate = Get<std::uint16_t>(p + 4);
  s.LastDate = Get<std::uint16_t>(p + 6);
  s.LastValue = Get<std::int64_t>(p + 16);
  s.PrevValue = Get<std::int64_t>(p + 24);
  s.PrevDate = Get<std::uint16_t>(p + 32);
  s.ChangePct = Get<std::int64_t>(p + 34);
  return s;
}

void EncodeHeader(const GroupHeader& header, std::span<std::byte, kHeaderBytes> out) {
  for (int k = 0; k < kHeaderSlots; ++k)
    EncodeSlot(header[k], out.subspan(k * kSlotBytes).first<kSlotBytes>());
}

GroupHeader DecodeHeader(std::span<const std::byte, kHeaderBytes> in) {
  GroupHeader header;
  for (int k = 0; k < kHeaderSlots; ++k)
    header[k] = DecodeSlot(in.subspan(k * kSlotBytes).first<kSlotBytes>());
  return header;
}

int UsedSlots(const GroupHeader& header) {
  int n = 0;
  while (n < kHeaderSlots && header[n].NRID > 0) ++n;
  return n;
}

// Maps the whole open file read-write; closes it and throws on failure.
MappedFile MappedFile::MapWhole(int fd, std::uint64_t size, const std::filesystem::path& file) {
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    const int e = errno;
    ::close(fd);
    errno = e;
    ThrowErrno("Cannot map", file);
  }
  return MappedFile(fd, static_cast<std::byte*>(view), size);
}

MappedFile MappedFile::Create(const std::filesystem::path& file, std::uint64_t size) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno("Cannot create", file);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    ThrowErrno("Cannot size", file);
  }
  return MapWhole(fd, size, file);
}

MappedFile MappedFile::OpenExisting(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) ThrowErrno("Cannot open", file);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    const int e = st.st_size <= 0 ? EINVAL : errno;
    ::close(fd);
    errno = e;
    ThrowErrno("Cannot map", file);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return MapWhole(fd, size, file);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(other.fd_), view_(other.view_), size_(other.size_), position_(other.position_) {
  other.fd_ = -1;
  other.view_ = nullptr;
  other.size_ = other.position_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(fd_, other.fd_);
    std::swap(view_, other.view_);
    std::swap(size_, other.size_);
    std::swap(position_, other.position_);
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (view_ != nullptr) ::munmap(view_, size_);
  if (fd_ >= 0) ::close(fd_);
  view_ = nullptr;
  fd_ = -1;
  size_ = position_ = 0;
}

std::size_t MappedFile::Clamp(std::uint64_t offset, std::size_t length) const {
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

void MappedFile::DropPages(std::uint64_t offset, std::uint64_t length) {
  // Whole pages inside the range only; the data stays in the page cache.
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (offset >= size_) return;
  const std::uint64_t end = std::min(offset + length, size_);
  const std::uint64_t first = (offset + page - 1) / page * page;
  const std::uint64_t last = end / page * page;
  if (last > first) ::madvise(view_ + first, last - first, MADV_DONTNEED);
}

std::span<std::byte> MappedFile::Window(std::uint64_t offset, std::uint64_t length) {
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

GroupHeader ReadGroupHeader(const std::filesystem::path& storeFile) {
  std::error_code ec;
  if (!std::filesystem::exists(storeFile, ec)) return GroupHeader{};
  std::vector<std::byte> bytes(kHeaderBytes);
  if (std::filesystem::file_size(storeFile, ec) > 0 || ec) {
    MappedFile map = MappedFile::OpenExisting(storeFile);
    map.Read(bytes.data(), bytes.size());
  }
  return DecodeHeader(std::span<const std::byte, kHeaderBytes>(bytes.data(), kHeaderBytes));
}

}  // namespace vq
