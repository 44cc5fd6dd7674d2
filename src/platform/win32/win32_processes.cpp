// Win32 machine: processes and top-level windows.
#include "platform/win32/win32_machine.h"
// After windows.h: relies on its types.
#include <tlhelp32.h>

#include <cinttypes>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/case_fold.h"

namespace vq {

using win32::Handle;
using win32::Utf8;
using win32::Wide;

namespace {

constexpr DWORD kEndWaitMs = 5000;

std::string ImagePath(DWORD pid) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.Valid()) return {};
  std::vector<wchar_t> buffer(1024);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryFullProcessImageNameW(process.Get(), 0, buffer.data(), &size)) return {};
  return Utf8(std::wstring_view(buffer.data(), size));
}

std::string ClassName(HWND window) {
  wchar_t buffer[257];  // class names are at most 256 characters
  const int n = GetClassNameW(window, buffer, static_cast<int>(std::size(buffer)));
  return n > 0 ? Utf8(std::wstring_view(buffer, static_cast<std::size_t>(n))) : std::string();
}

std::string HandleText(HWND window) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(window));
  return buffer;
}

HWND HandleOf(const std::string& text) {
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return nullptr;
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(text, nullptr, 16)));
}

WindowEntry EntryOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return {ClassName(window), static_cast<std::uint32_t>(pid), HandleText(window)};
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<WindowEntry>*>(list)->push_back(EntryOf(window));
  return TRUE;
}

// Waits for a process to end; true when it has (or was already gone).
bool WaitGone(DWORD pid, DWORD milliseconds) {
  if (pid == GetCurrentProcessId()) return false;
  const Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return !process.Valid() || WaitForSingleObject(process.Get(), milliseconds) == WAIT_OBJECT_0;
}

}  // namespace

std::vector<ProcessEntry> Win32Machine::Processes() const {
  std::vector<ProcessEntry> out;
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) return out;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == 0) continue;  // the idle process has no image
    out.push_back({static_cast<std::uint32_t>(entry.th32ProcessID), Utf8(entry.szExeFile),
                   ImagePath(entry.th32ProcessID)});
  }
  return out;
}

std::optional<ProcessEntry> Win32Machine::FindProcess(std::string_view exeName) const {
  for (auto& p : Processes())
    if (EqualsNoCase(p.exeName, exeName)) return p;
  return std::nullopt;
}

KillResult Win32Machine::KillProcess(std::uint32_t pid) {
  const Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  // An ended process whose object someone still holds is gone all the same.
  if (!process.Valid() || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) return KillResult::NotFound;
  if (!TerminateProcess(process.Get(), 1)) return KillResult::Failed;
  return WaitForSingleObject(process.Get(), kEndWaitMs) == WAIT_OBJECT_0 ? KillResult::Ended
                                                                         : KillResult::Failed;
}

std::vector<WindowEntry> Win32Machine::Windows() const {
  std::vector<WindowEntry> out;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<WindowEntry> Win32Machine::FindWindowByClass(std::string_view className) const {
  if (className.empty()) return std::nullopt;
  const HWND window = FindWindowW(Wide(className).c_str(), nullptr);
  if (!window) return std::nullopt;
  return EntryOf(window);
}

// A handle may be reused by a later window; the class and owner must still match.
bool Win32Machine::WindowExists(const WindowEntry& window) const {
  const HWND handle = HandleOf(window.handle);
  if (!handle || !IsWindow(handle)) return false;
  const WindowEntry now = EntryOf(handle);
  return now.pid == window.pid && EqualsNoCase(now.className, window.className);
}

bool Win32Machine::RequestWindowClose(const WindowEntry& window, std::chrono::milliseconds timeout) {
  if (!WindowExists(window)) return true;
  const auto until = std::chrono::steady_clock::now() + timeout;
  const auto ms = static_cast<UINT>(std::max<std::int64_t>(timeout.count(), 0));
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(HandleOf(window.handle), WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, ms, &result) &&
      WindowExists(window))
    return false;  // hung, or it did not answer in time
  while (WindowExists(window)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Closing the window ends the program; its file stays in use until the
  // process is gone, so wait for that too, within the same time.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  WaitGone(window.pid, static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)));
  return true;
}

}  // namespace vq
