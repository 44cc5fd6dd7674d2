// Win32 machine: paths, files and folders.
#include <algorithm>
#include <vector>

#include "platform/win32/win32_links.h"
#include "platform/win32/win32_machine.h"

namespace vq {

using win32::DeleteEntry;
using win32::EntryKind;
using win32::FullPath;
using win32::Handle;
using win32::ReachesItself;
using win32::Utf8;

namespace {

constexpr DWORD kSettableAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// SetFileAttributesW takes "no bits" as FILE_ATTRIBUTE_NORMAL only.
DWORD SettableBits(std::uint32_t attributes) {
  const DWORD bits = attributes & kSettableAttributes;
  return bits ? bits : FILE_ATTRIBUTE_NORMAL;
}

bool IsUncOrDevice(const std::wstring& path) {
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

// A drive's root ("C:\") is never removed as a tree.
bool IsDriveRoot(const std::wstring& full) { return full.size() <= 3; }

std::optional<DWORD> RawAttributes(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return a;
}

// Any reparse point counts as a link, whatever its tag: under Wine a Unix
// link to a folder has tag 0. The interface's view: a link is never a folder.
std::uint32_t Visible(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return (attributes & ~FILE_ATTRIBUTE_DIRECTORY) | kAttrReparsePoint;
  return attributes;
}

// Attributes of the path itself, a link not followed.
std::optional<std::uint32_t> OwnAttributes(const std::wstring& path) {
  const auto raw = RawAttributes(path);
  if (!raw) return std::nullopt;
  return Visible(*raw);
}

// Attributes of what the path names, a link followed.
std::optional<DWORD> TargetAttributes(const std::wstring& path) {
  const auto raw = RawAttributes(path);
  if (!raw || !(*raw & FILE_ATTRIBUTE_REPARSE_POINT)) return raw;
  Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) return std::nullopt;
  return info.dwFileAttributes;
}

std::vector<FolderEntry> List(const std::wstring& folder) {
  std::vector<FolderEntry> out;
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = folder + (folder.back() == L'\\' ? L"*" : L"\\*");
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({Utf8(name), Visible(data.dwFileAttributes)});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

// Never descends into a link: one shows as a reparse point, not a folder, and
// goes as an entry of its own, itself or not at all.
bool DeleteTreeAt(const std::wstring& path, std::uint32_t attributes) {
  if (!(attributes & kAttrDirectory)) return DeleteEntry(path, EntryKind::File, true);
  bool all = true;
  for (const auto& entry : List(path))
    all = DeleteTreeAt(path + L"\\" + win32::Wide(entry.name), entry.attributes) && all;
  return all && DeleteEntry(path, EntryKind::Folder, true);
}

}  // namespace

std::filesystem::path Win32Machine::HostPath(std::string_view winPath) const {
  const std::wstring path = win32::WidePath(winPath);
  const std::wstring full = FullPath(winPath);
  if (path.empty() || IsUncOrDevice(path) || full.empty() || IsUncOrDevice(full) || !ReachesItself(full))
    throw MachineError("path refused: " + std::string(winPath));
  return std::filesystem::path(full);
}

bool Win32Machine::FileExists(std::string_view winPath) const {
  const auto a = TargetAttributes(FullPath(winPath));
  return a && !(*a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Machine::FolderExists(std::string_view winPath) const {
  const auto a = TargetAttributes(FullPath(winPath));
  return a && (*a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Machine::CreateFolder(std::string_view winPath) {
  const std::wstring path = FullPath(winPath);
  return !path.empty() && ReachesItself(path) && CreateDirectoryW(path.c_str(), nullptr);
}

bool Win32Machine::RemoveFile(std::string_view winPath) {
  const std::wstring path = FullPath(winPath);
  const auto a = OwnAttributes(path);
  if (!a || (*a & kAttrDirectory)) return false;
  return DeleteEntry(path, EntryKind::File, false);
}

bool Win32Machine::RemoveFolder(std::string_view winPath) {
  const std::wstring path = FullPath(winPath);
  const auto a = OwnAttributes(path);
  return a && (*a & kAttrDirectory) && DeleteEntry(path, EntryKind::Folder, false);
}

bool Win32Machine::DeleteTree(std::string_view winPath) {
  std::wstring path = FullPath(winPath);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  if (path.empty() || IsDriveRoot(path)) return false;
  const auto a = OwnAttributes(path);
  if (!a) {
    const DWORD error = GetLastError();
    // Nothing there to begin with, unless a link is what is missing.
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && ReachesItself(path);
  }
  // A folder reached through a link is not walked; a link itself may go.
  if ((*a & kAttrDirectory) && !ReachesItself(path)) return false;
  return DeleteTreeAt(path, *a);
}

bool Win32Machine::CopyFileTo(std::string_view fromWinPath, std::string_view toWinPath, bool failIfExists) {
  const std::wstring from = FullPath(fromWinPath);
  const std::wstring to = FullPath(toWinPath);
  if (from.empty() || to.empty() || !ReachesItself(to)) return false;
  // Windows refuses a read-only target itself; not every implementation does.
  if (const auto target = RawAttributes(to); target && (*target & FILE_ATTRIBUTE_READONLY)) return false;
  return CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != 0;
}

std::optional<std::uint32_t> Win32Machine::GetAttributes(std::string_view winPath) const {
  return OwnAttributes(FullPath(winPath));
}

bool Win32Machine::SetAttributes(std::string_view winPath, std::uint32_t attributes) {
  const std::wstring path = FullPath(winPath);
  const auto a = OwnAttributes(path);
  if (!a || (*a & kAttrReparsePoint) || !ReachesItself(path)) return false;
  return SetFileAttributesW(path.c_str(), SettableBits(attributes)) != 0;
}

std::vector<FolderEntry> Win32Machine::ListFolder(std::string_view winPath) const {
  const std::wstring path = FullPath(winPath);
  if (path.empty()) return {};
  auto out = List(path);
  std::sort(out.begin(), out.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

std::string Win32Machine::CurrentDirectory() const {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  std::string text = n > 0 && n < buffer.size() ? Utf8(std::wstring_view(buffer.data(), n)) : "C:\\";
  if (text.back() != '\\') text += '\\';
  return text;
}

bool Win32Machine::ChangeDirectory(std::string_view winPath) {
  const std::wstring path = FullPath(winPath);
  return !path.empty() && SetCurrentDirectoryW(path.c_str()) != 0;
}

}  // namespace vq
