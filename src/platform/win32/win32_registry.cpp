// Win32 machine: the registry, always in its 64-bit view.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/win32/win32_machine.h"

namespace vq {

using win32::RegKey;
using win32::Utf8;
using win32::Wide;

namespace {

// Goes into each open, create and delete of a key. Without it a 32-bit build would be redirected
// to WOW6432Node for keys under HKLM\SOFTWARE and see different data than a 64-bit one.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// A predefined root, which needs no closing, and a path below it without leading, trailing or
// doubled backslashes. DeleteKey relies on that form when it splits off the last part.
struct KeyPath {
  HKEY hive;
  std::wstring path;
};

// Empty parts dropped, as "a\\b\\" names "a\b"; ClassesRoot is the machine's
// own classes key, not the per-user merged view.
KeyPath Map(RegRoot root, std::string_view key) {
  std::wstring path;
  std::size_t start = 0;
  // Trace for "a\b\" (4 characters): start 0, end 1 adds "a"; start 2, end 3 adds "\b"; start 4
  // finds no backslash, so end is 4, nothing is added, and start 5 ends the loop. An empty key
  // gives an empty path.
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find('\\', start), key.size());
    if (end > start) path += (path.empty() ? L"" : L"\\") + Wide(key.substr(start, end - start));
    start = end + 1;
  }
  // For example ClassesRoot with ".txt" becomes HKEY_LOCAL_MACHINE and "SOFTWARE\Classes\.txt".
  // Further down, whatever is not CurrentUser goes to HKEY_LOCAL_MACHINE.
  if (root == RegRoot::ClassesRoot)
    return {HKEY_LOCAL_MACHINE, path.empty() ? L"SOFTWARE\\Classes" : L"SOFTWARE\\Classes\\" + path};
  return {root == RegRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path};
}

// Never creates the key. A missing key and a refused access both come back as false, so callers
// cannot tell them apart.
bool Open(RegRoot root, std::string_view key, REGSAM access, RegKey& out) {
  const KeyPath k = Map(root, key);
  return RegOpenKeyExW(k.hive, k.path.c_str(), 0, access | kView, out.Out()) == ERROR_SUCCESS;
}

// Opens the key if it exists, otherwise creates it together with its missing parents. The handle
// is good for setting values only, not for reading them.
bool Create(RegRoot root, std::string_view key, RegKey& out) {
  const KeyPath k = Map(root, key);
  return RegCreateKeyExW(k.hive, k.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | kView,
                         nullptr, out.Out(), nullptr) == ERROR_SUCCESS;
}

// A REG_SZ need not end with its NUL; take the text up to the first one.
std::string StringData(const std::vector<BYTE>& data) {
  const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
  // The division drops an odd trailing byte: 5 bytes give 2 characters. With no NUL in the data,
  // find returns npos and the whole text is taken.
  std::wstring_view text(chars, data.size() / sizeof(wchar_t));
  return Utf8(text.substr(0, text.find(L'\0')));
}

// Turns raw bytes into a typed value. REG_EXPAND_SZ text is returned with its %VARIABLES%
// unexpanded, and a number with fewer bytes than its type needs is rejected rather than padded.
std::optional<RegValue> Decode(std::string name, DWORD type, const std::vector<BYTE>& data) {
  RegValue v;
  v.name = std::move(name);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    v.kind = RegKind::String;
    v.text = StringData(data);
    return v;
  }
  v.kind = RegKind::Integer;
  if (type == REG_DWORD && data.size() >= 4) {
    // Read as unsigned first, so 0xFFFFFFFF becomes 4294967295 and not -1.
    std::uint32_t n = 0;
    std::memcpy(&n, data.data(), 4);
    v.number = n;
    return v;
  }
  if (type == REG_QWORD && data.size() >= 8) {
    // Copied bit for bit, so a negative number that WriteInteger stored as REG_QWORD comes back
    // unchanged.
    std::memcpy(&v.number, data.data(), 8);
    return v;
  }
  return std::nullopt;  // binary, multi-string and others have no RegKind
}

std::optional<RegValue> Query(HKEY key, std::string_view name) {
  const std::wstring wname = Wide(name);
  std::vector<BYTE> data(256);
  // The value may grow between two calls, so the size is asked for and the data read in the same
  // call, again and again. A 300-byte value fails with 256 bytes, reports 300, and is read on the
  // second turn into 302.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    const LONG rc = RegQueryValueExW(key, wname.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // Cuts the buffer to the bytes really received; Decode judges by data.size(), and leftover
    // buffer space would make a short value look complete.
    data.resize(size);
    return Decode(std::string(name), type, data);
  }
  return std::nullopt;  // the value kept growing under us
}

// Creates the key when needed, so the write methods work without a CreateKey before them. The size
// counts bytes, not characters.
bool Set(RegRoot root, std::string_view key, std::string_view name, DWORD type, const void* data,
         DWORD size) {
  RegKey k;
  return Create(root, key, k) && RegSetValueExW(k.Get(), Wide(name).c_str(), 0, type,
                                                static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

}  // namespace

bool Win32Machine::KeyExists(RegRoot root, std::string_view key) const {
  RegKey k;
  return Open(root, key, KEY_READ, k);
}

bool Win32Machine::CreateKey(RegRoot root, std::string_view key) {
  RegKey k;
  return Create(root, key, k);
}

std::optional<RegValue> Win32Machine::ReadValue(RegRoot root, std::string_view key,
                                                std::string_view name) const {
  RegKey k;
  if (!Open(root, key, KEY_QUERY_VALUE, k)) return std::nullopt;
  return Query(k.Get(), name);
}

std::optional<std::string> Win32Machine::ReadString(RegRoot root, std::string_view key,
                                                    std::string_view name) const {
  auto v = ReadValue(root, key, name);
  // No conversion between kinds: a REG_DWORD yields nothing here, just as ReadInteger does not
  // parse digits from a string.
  if (!v || v->kind != RegKind::String) return std::nullopt;
  return std::move(v->text);
}

std::optional<std::int64_t> Win32Machine::ReadInteger(RegRoot root, std::string_view key,
                                                      std::string_view name) const {
  const auto v = ReadValue(root, key, name);
  if (!v || v->kind != RegKind::Integer) return std::nullopt;
  return v->number;
}

bool Win32Machine::WriteString(RegRoot root, std::string_view key, std::string_view name,
                               std::string_view text) {
  const std::wstring wide = Wide(text);
  // The registry expects the terminating NUL in the byte count: "ab" is stored as (2 + 1) * 2 = 6
  // bytes.
  const DWORD size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
  return Set(root, key, name, REG_SZ, wide.c_str(), size);
}

// What fits a DWORD is written as one, as programs reading it expect.
bool Win32Machine::WriteInteger(RegRoot root, std::string_view key, std::string_view name,
                                std::int64_t number) {
  // 4294967295 still goes out as REG_DWORD; 4294967296 and -1 need REG_QWORD. A rewrite can
  // therefore change the type of an existing value.
  if (number >= 0 && number <= 0xFFFFFFFFLL) {
    const auto dword = static_cast<std::uint32_t>(number);
    return Set(root, key, name, REG_DWORD, &dword, sizeof dword);
  }
  return Set(root, key, name, REG_QWORD, &number, sizeof number);
}

// Uses Open rather than Create, so trying to delete from a missing key does not bring that key
// into being. A missing value gives false.
bool Win32Machine::DeleteValue(RegRoot root, std::string_view key, std::string_view name) {
  RegKey k;
  return Open(root, key, KEY_SET_VALUE, k) && RegDeleteValueW(k.Get(), Wide(name).c_str()) == ERROR_SUCCESS;
}

bool Win32Machine::DeleteKey(RegRoot root, std::string_view key) {
  const KeyPath k = Map(root, key);
  // Splits the path at its last backslash: "Software\A\B" gives parent "Software\A" and name "B".
  // A single part such as "A" has the hive itself as parent, opened through an empty path.
  const std::size_t cut = k.path.rfind(L'\\');
  // Must come before anything is opened: with an empty path both handles below would refer to the
  // hive itself, and the tree deletion would start emptying it.
  if (k.path.empty() || (root == RegRoot::ClassesRoot && k.path == L"SOFTWARE\\Classes")) return false;
  RegKey parent, self;
  const std::wstring parentPath = cut == std::wstring::npos ? L"" : k.path.substr(0, cut);
  const std::wstring name = cut == std::wstring::npos ? k.path : k.path.substr(cut + 1);
  if (RegOpenKeyExW(k.hive, parentPath.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | kView, parent.Out()) !=
      ERROR_SUCCESS)
    return false;
  if (RegOpenKeyExW(parent.Get(), name.c_str(), 0, KEY_ALL_ACCESS | kView, self.Out()) != ERROR_SUCCESS)
    return false;
  // The contents first (RegDeleteTreeW has no view flag), then the key itself in its view.
  if (RegDeleteTreeW(self.Get(), nullptr) != ERROR_SUCCESS) return false;
  // RegDeleteKeyExW refuses a key that still has subkeys, hence the emptying first. The two steps
  // are not atomic: if this one fails, the key remains without its contents.
  return RegDeleteKeyExW(parent.Get(), name.c_str(), kView, 0) == ERROR_SUCCESS;
}

std::vector<std::string> Win32Machine::SubKeys(RegRoot root, std::string_view key) const {
  std::vector<std::string> out;
  RegKey k;
  if (!Open(root, key, KEY_ENUMERATE_SUB_KEYS, k)) return out;
  wchar_t name[256];  // the registry's longest key name is 255
  for (DWORD i = 0;; ++i) {
    // Set anew on each turn: the call takes the capacity including the NUL and overwrites it with
    // the length without it. A stale small number would make the next longer name fail and end the
    // list early.
    DWORD size = static_cast<DWORD>(std::size(name));
    const LONG rc = RegEnumKeyExW(k.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    out.push_back(Utf8(std::wstring_view(name, size)));
  }
  return out;
}

std::vector<RegValue> Win32Machine::Values(RegRoot root, std::string_view key) const {
  std::vector<RegValue> out;
  RegKey k;
  if (!Open(root, key, KEY_QUERY_VALUE, k)) return out;
  std::vector<wchar_t> name(16384);  // the registry's longest value name is 16383
  for (DWORD i = 0;; ++i) {
    DWORD size = static_cast<DWORD>(name.size());
    if (RegEnumValueW(k.Get(), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    // The enumeration supplies only the name; Query then fetches the data with its growing buffer.
    // Values of a type without a RegKind, or deleted in the meantime, are left out of the list.
    if (auto v = Query(k.Get(), Utf8(std::wstring_view(name.data(), size)))) out.push_back(std::move(*v));
  }
  return out;
}

// Asks whether this process runs elevated, not whether the user belongs to the administrators:
// under UAC an administrator's normal process gets false.
bool Win32Machine::IsAdmin() const {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // Takes over the raw token, so it is closed on either outcome of the query below.
  const win32::Handle owner(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

}  // namespace vq
