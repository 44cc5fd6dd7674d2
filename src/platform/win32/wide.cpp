/*
 * Converts text between UTF-8 and UTF-16, brings paths to Windows form and manages the release of
 * handles and COM. FullPath builds on WidePath, which builds on Wide, and each passes failure on
 * as an empty string.
 */
#include "platform/win32/wide.h"

#include <objbase.h>

#include <vector>

namespace vq::win32 {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures. With an explicit length no terminator is counted, so n is
  // exactly the string's size.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8(const wchar_t* wide) { return wide ? Utf8(std::wstring_view(wide)) : std::string(); }

std::wstring WidePath(std::string_view winPath) {
  std::wstring out;
  const std::wstring in = Wide(winPath);
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const wchar_t c = in[i] == L'/' ? L'\\' : in[i];
    // At the second leading separator out holds one character, so it stays; a third is dropped.
    // "C:/a//b" becomes "C:\a\b".
    const bool doubled = c == L'\\' && !out.empty() && out.back() == L'\\';
    if (doubled && out.size() > 1) continue;  // "\\server" keeps its two
    out += c;
  }
  return out;
}

std::wstring FullPath(std::string_view winPath) {
  const std::wstring path = WidePath(winPath);
  if (path.empty()) return {};
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return {};
    // On success n excludes the terminator; when the buffer is too small it is the size needed, so
    // the loop grows it and retries.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Without this check, self-assignment would close the handle it should keep.
  if (this != &other) {
    Reset();
    h_ = other.h_;
    other.h_ = nullptr;
  }
  return *this;
}

void Handle::Reset() {
  if (Valid()) CloseHandle(h_);
  h_ = nullptr;
}

ComScope::ComScope() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  owned_ = SUCCEEDED(hr);
  // RPC_E_CHANGED_MODE means COM already runs here in another model: usable, but not ours to
  // uninitialize. S_FALSE counts as success and needs its own CoUninitialize.
  usable_ = owned_ || hr == RPC_E_CHANGED_MODE;
}

ComScope::~ComScope() {
  if (owned_) CoUninitialize();
}

}  // namespace vq::win32
