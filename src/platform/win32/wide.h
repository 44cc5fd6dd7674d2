#pragma once
// UTF-8 at the Machine interface, UTF-16 at the Windows API, and small owners
// of Windows handles.
#include <windows.h>

#include <string>
#include <string_view>

namespace vq::win32 {

// Invalid UTF-8 / UTF-16 becomes U+FFFD rather than failing.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
std::string Utf8(const wchar_t* wide);  // nullptr gives ""

// "/" becomes "\" and runs of separators collapse (a leading "\\" stays).
std::wstring WidePath(std::string_view winPath);
// The absolute form of WidePath (GetFullPathNameW); "" when it fails.
std::wstring FullPath(std::string_view winPath);

// A handle closed with CloseHandle; INVALID_HANDLE_VALUE and nullptr are empty.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  void Reset();

 private:
  HANDLE h_ = nullptr;
};

// A service manager or service handle.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h) : h_(h) {}
  ~ServiceHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  bool Valid() const { return h_ != nullptr; }
  SC_HANDLE Get() const { return h_; }

 private:
  SC_HANDLE h_;
};

// An open registry key.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (h_) RegCloseKey(h_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  bool Valid() const { return h_ != nullptr; }
  HKEY Get() const { return h_; }
  HKEY* Out() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

// COM for the calling thread while alive; harmless when the thread already
// has it in another apartment model.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Usable() const { return usable_; }

 private:
  bool usable_ = false;
  bool owned_ = false;
};

}  // namespace vq::win32
