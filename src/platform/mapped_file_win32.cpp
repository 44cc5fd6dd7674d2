#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/mapped_file.h"

namespace vq {
namespace {

std::string PathText(const std::filesystem::path& file) {
  const std::u8string text = file.u8string();
  return std::string(text.begin(), text.end());
}

// Closes the handle and throws with the last error of the failed call.
[[noreturn]] void CloseAndThrow(HANDLE h, const std::string& what, const std::filesystem::path& file) {
  const DWORD e = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  throw std::system_error(static_cast<int>(e), std::system_category(), what + " " + PathText(file));
}

HANDLE OpenFile(const std::filesystem::path& file, DWORD disposition) {
  // Other openers may read and write as they can on POSIX; the store is
  // replaced by rename while a reader may still hold it.
  return CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Maps the whole open file; the view keeps the mapping object alive.
std::byte* MapWhole(HANDLE h, std::uint64_t size, const std::filesystem::path& file) {
  HANDLE mapping = CreateFileMappingW(h, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                      static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
  if (mapping == nullptr) CloseAndThrow(h, "Cannot map", file);
  void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  const DWORD e = GetLastError();
  CloseHandle(mapping);
  if (view == nullptr) {
    SetLastError(e);
    CloseAndThrow(h, "Cannot map", file);
  }
  return static_cast<std::byte*>(view);
}

std::intptr_t HandleValue(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

}  // namespace

MappedFile MappedFile::Create(const std::filesystem::path& file, std::uint64_t size) {
  HANDLE h = OpenFile(file, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) CloseAndThrow(h, "Cannot create", file);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
    CloseAndThrow(h, "Cannot size", file);
  std::byte* view = MapWhole(h, size, file);
  return MappedFile(HandleValue(h), view, size);
}

MappedFile MappedFile::OpenExisting(const std::filesystem::path& file) {
  HANDLE h = OpenFile(file, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) CloseAndThrow(h, "Cannot open", file);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) CloseAndThrow(h, "Cannot map", file);
  if (size.QuadPart <= 0) {
    SetLastError(ERROR_FILE_INVALID);
    CloseAndThrow(h, "Cannot map", file);
  }
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  std::byte* view = MapWhole(h, bytes, file);
  return MappedFile(HandleValue(h), view, bytes);
}

void MappedFile::Release() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
  view_ = nullptr;
  file_ = -1;
  size_ = position_ = 0;
}

void MappedFile::DropPages(std::uint64_t offset, std::uint64_t length) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::uint64_t page = info.dwPageSize;
  if (offset >= size_) return;
  const std::uint64_t end = std::min(offset + length, size_);
  const std::uint64_t first = (offset + page - 1) / page * page;
  const std::uint64_t last = end / page * page;
  if (last <= first) return;
  const auto bytes = static_cast<SIZE_T>(last - first);
  // Written back first, so that trimming the pages from the working set
  // (VirtualUnlock on pages that are not locked) loses nothing.
  FlushViewOfFile(view_ + first, bytes);
  VirtualUnlock(view_ + first, bytes);
}

}  // namespace vq
