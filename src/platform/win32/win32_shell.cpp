// Win32 machine: program starts, the shell, shell links and the
// single-instance guard.
#include "platform/win32/win32_links.h"
#include "platform/win32/win32_machine.h"
// After windows.h: these rely on its types.
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

namespace vq {

using win32::ComScope;
using win32::FullPath;
using win32::Handle;
using win32::Utf8;
using win32::Wide;

namespace {

// The Global namespace is shared by the sessions of a computer, so a copy started by another
// logged-on user is noticed too.
constexpr const wchar_t* kInstanceMutex = L"Global\\Vantiqo_Install.SingleInstance";

// Releases a COM interface when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  // Hands out the raw slot without releasing what is in it, so use it, like OutVoid, only while
  // the pointer is still empty; otherwise the old reference leaks.
  T** Out() { return &p_; }
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// COM must be initialised on this thread for the whole call; CreateShellLink does so. Both
// interfaces are released on return, before the caller's ComScope ends.
bool SaveLink(const std::wstring& link, const std::wstring& target, const std::wstring& folder) {
  ComPtr<IShellLinkW> shellLink;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              shellLink.OutVoid())))
    return false;
  if (FAILED(shellLink->SetPath(target.c_str()))) return false;
  // With an empty folder the link simply gets no working directory.
  if (!folder.empty() && FAILED(shellLink->SetWorkingDirectory(folder.c_str()))) return false;
  ComPtr<IPersistFile> file;
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.OutVoid()))) return false;
  return SUCCEEDED(file->Save(link.c_str(), TRUE));
}

}  // namespace

std::filesystem::path Win32Machine::RunningExecutablePath() const {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 6; ++attempt) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A result that fills the whole buffer means the path was cut short, so only a smaller count
    // is accepted. The sizes tried are 260, 520, 1040 and so on up to 8320; a path that fits none
    // gives an empty result.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
  }
  return {};
}

// As WinExec: the line as given, its window hidden, never waited on; the
// program is found as CreateProcessW finds it (the current directory included).
bool Win32Machine::RunCommandLine(std::string_view commandLine) {
  // Needs its own writable copy, as CreateProcessW may modify the command line in place.
  std::wstring line = Wide(commandLine);
  if (line.empty()) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    return false;
  // Closing the handles does not end the program; keeping them would leak two handles per start.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

bool Win32Machine::ShellOpen(std::string_view file, std::string_view parameters,
                             std::string_view workingFolder) {
  const ComScope com;  // the shell may hand the verb to a COM handler
  const std::wstring wfile = win32::WidePath(file);
  const std::wstring wparams = Wide(parameters);
  const std::wstring wfolder = workingFolder.empty() ? std::wstring() : FullPath(workingFolder);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes the shell finish its work before returning, which matters because the COM scope
  // ends with this method. NO_UI keeps a failure from showing an error box, so the caller learns
  // of it by the result.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  // info holds bare pointers, so the wide strings above must outlive the ShellExecuteExW call.
  info.lpFile = wfile.c_str();
  info.lpParameters = wparams.empty() ? nullptr : wparams.c_str();
  info.lpDirectory = wfolder.empty() ? nullptr : wfolder.c_str();
  info.nShow = SW_SHOWNORMAL;
  return !wfile.empty() && ShellExecuteExW(&info);
}

// Call this after the registry entries for file types have been written; the shell does not
// otherwise learn of them right away.
void Win32Machine::NotifyAssociationsChanged() {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

bool Win32Machine::CreateShellLink(std::string_view linkWinPath, std::string_view targetWinPath,
                                   std::string_view workingFolder) {
  const std::wstring link = FullPath(linkWinPath);
  const std::wstring target = FullPath(targetWinPath);
  // Saving follows links, so a link path that leads somewhere else is refused before anything is
  // written.
  if (link.empty() || target.empty() || !win32::ReachesItself(link)) return false;
  const std::size_t cut = link.rfind(L'\\');
  // For "C:\x.lnk" cut is 2, and 3 characters are kept: "C:\" is the root, while "C:" would mean
  // the current directory of that drive. The folder must already exist; it is not created here.
  const DWORD folder = GetFileAttributesW(link.substr(0, cut == 2 ? 3 : cut).c_str());
  if (cut == std::wstring::npos || folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  const ComScope com;
  return com.Usable() &&
         SaveLink(link, target, workingFolder.empty() ? std::wstring() : win32::WidePath(workingFolder));
}

// The handle is not inheritable, so started programs never keep the guard.
bool Win32Machine::ClaimSingleInstance() {
  // Makes repeated calls succeed. Without it the second call would find the mutex held by this
  // very object and report another instance.
  if (instanceGuard_.Valid()) return true;
  SetLastError(ERROR_SUCCESS);
  Handle mutex(CreateMutexW(nullptr, FALSE, kInstanceMutex));
  // CreateMutexW also returns a valid handle when the name already exists, so only the last error
  // tells the cases apart, and it must be read before another API call changes it. The mutex is
  // never acquired: its existence is the claim.
  if (!mutex.Valid() || GetLastError() == ERROR_ALREADY_EXISTS) return false;
  instanceGuard_ = std::move(mutex);
  return true;
}

}  // namespace vq
