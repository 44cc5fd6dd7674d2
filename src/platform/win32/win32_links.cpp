#include "platform/win32/win32_links.h"

#include <vector>

#include "platform/win32/wide.h"

namespace vq::win32 {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// "C:\a\b" -> "C:\a", "C:\a" -> "C:\", "C:\" -> "".
std::wstring Parent(const std::wstring& path) {
  const std::size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos || path.size() <= 3) return {};
  return path.substr(0, cut < 3 ? 3 : cut);
}

// The long form of an existing path; short (8.3) names would never match a
// handle's final path.
std::wstring LongPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return path;
    if (n < buffer.size()) return WithoutTrailingSeparator(std::wstring(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

// "Not there" errors that cannot hide a link: the name is free, or could
// never exist.
bool PlainlyMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Windows shows a link whose target is missing as a reparse point. Under Wine
// it looks missing to every query, yet its name is taken: creating a file
// there fails. Only there is a free name proven by a probe file, which goes
// when its handle closes (on Windows a scanner holding it open would leave the
// name pending deletion for the real write).
bool DanglingLinksHide() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
}

bool NameTaken(const std::wstring& path) {
  if (!DanglingLinksHide()) return false;
  const Handle probe(CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (probe.Valid()) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// An existing entry opened as itself (a link not followed where the system
// can open one), or an empty handle when the handle holds something else
// than the path names.
Handle OpenAsItself(const std::wstring& path, DWORD access, FILE_ATTRIBUTE_TAG_INFO& tag) {
  Handle h(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.Valid() || !GetFileInformationByHandleEx(h.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      !SamePath(FinalPath(h.Get()), LongPath(WithoutTrailingSeparator(path))))
    return Handle();
  return h;
}

bool SetAttributesOf(HANDLE h, DWORD attributes) {
  constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO info{};  // zero times: left as they are
  info.FileAttributes = (attributes & kSettable) ? (attributes & kSettable) : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace

std::wstring FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return {};
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  std::wstring path(buffer.data(), n);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  if (path.rfind(L"UNC\\", 0) == 0 || path.rfind(L"\\\\", 0) == 0) return {};
  return WithoutTrailingSeparator(path);
}

bool SamePath(std::wstring_view a, std::wstring_view b) {
  return !a.empty() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool ReachesItself(const std::wstring& full) {
  std::wstring path = WithoutTrailingSeparator(full);
  // Only a missing last component can be created through; one above it
  // leaves nothing to write into.
  bool lastMissing = false;
  for (bool last = true; GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; last = false) {
    if (!PlainlyMissing(GetLastError())) return false;
    lastMissing = lastMissing || last;
    path = Parent(path);
    if (path.empty()) return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const Handle h = OpenAsItself(path, FILE_READ_ATTRIBUTES, tag);
  if (!h.Valid() || (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // The probe creates a file beside the missing name: only in a folder
  // already known to be itself, never through a link above it.
  return !(lastMissing && NameTaken(WithoutTrailingSeparator(full)));
}

bool DeleteEntry(const std::wstring& full, EntryKind kind, bool clearReadOnly) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const Handle h = OpenAsItself(full, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, tag);
  if (!h.Valid()) return false;
  // A reparse point open as itself is the link, not its target: removing it
  // leaves the target alone.
  const bool link = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = !link && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder != (kind == EntryKind::Folder)) return false;
  const bool cleared = clearReadOnly && (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) &&
                       SetAttributesOf(h.Get(), tag.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(h.Get(), FileDispositionInfo, &disposition, sizeof disposition)) return true;
  if (cleared) SetAttributesOf(h.Get(), tag.FileAttributes);
  return false;
}

}  // namespace vq::win32
