// Stand-in for the installed programs on Windows. One executable, copied under
// the names "vantiqo.exe", "UpdGUI.exe" and "vqSVC.exe"; what it does depends
// on the name it was copied under:
//   vantiqo.exe           a top-level window of class TZELVAROGL
//   UpdGUI.exe            top-level windows of classes TAktualizator, TAktualizatorZV
//   vqSVC.exe /install    registers the service vQUpd_SVC with the service
//                         control manager (automatic start), starts it and exits
//   vqSVC.exe /uninstall  deletes that service and exits
//   vqSVC.exe             started by the service control manager: a service
//                         that runs until it is told to stop
// The windowed names close on WM_CLOSE. Otherwise a program lives until
// VANTIQO_STANDIN_TIMEOUT seconds have passed (default 30; none for the service).
// With VANTIQO_STANDIN_RECORD naming a file, each start appends a line to it
// (a windowed program once its windows exist):
// the name it was started under and its arguments, separated by spaces.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kServiceName[] = L"vQUpd_SVC";
constexpr wchar_t kServiceDisplayName[] = L"vantiqo Updater Service";
constexpr UINT_PTR kTimeoutTimer = 1;

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring FileName(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Seconds before the program ends by itself; 0: never.
double TimeoutSeconds(double fallback) {
  const char* t = std::getenv("VANTIQO_STANDIN_TIMEOUT");
  return t && *t ? std::atof(t) : fallback;
}

// An automatic service does not start before the next boot by itself, so
// the installation starts it at once: the updater runs from the first install.
int InstallService(const std::wstring& exe) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return 1;
  const std::wstring command = L"\"" + exe + L"\"";
  SC_HANDLE service = CreateServiceW(manager, kServiceName, kServiceDisplayName, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  const bool registered = service != nullptr;
  const bool started = registered && StartServiceW(service, 0, nullptr);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  std::printf("%s\n", !registered ? "service not registered"
                      : started   ? "service registered and started"
                                  : "service registered, not started");
  return started ? 0 : 1;
}

int UninstallService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return 1;
  SC_HANDLE service = OpenServiceW(manager, kServiceName, DELETE);
  const bool ok = service && DeleteService(service);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return ok ? 0 : 1;
}

// --- The service -------------------------------------------------------------------

SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
HANDLE gStopEvent = nullptr;

void ReportStatus(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 3000;
  SetServiceStatus(gStatusHandle, &status);
}

DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    ReportStatus(SERVICE_STOP_PENDING);
    SetEvent(gStopEvent);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  gStatusHandle = RegisterServiceCtrlHandlerExW(kServiceName, ServiceControl, nullptr);
  if (!gStatusHandle) return;
  gStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ReportStatus(SERVICE_RUNNING);
  const double seconds = TimeoutSeconds(0);
  WaitForSingleObject(gStopEvent, seconds > 0 ? static_cast<DWORD>(seconds * 1000) : INFINITE);
  ReportStatus(SERVICE_STOPPED);
}

// True when the service control manager started this process.
bool RunAsService() {
  static wchar_t name[] = L"vQUpd_SVC";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != 0;
}

// --- The windowed programs ---------------------------------------------------------

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_TIMER:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Records the start once its windows exist, so that whoever waits for the
// record can close them.
int RunWindows(const std::vector<std::wstring>& classes, double seconds, const std::function<void()>& ready) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::vector<HWND> windows;
  for (const auto& cls : classes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) return 4;
    HWND w = CreateWindowExW(0, cls.c_str(), cls.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             320, 200, nullptr, nullptr, instance, nullptr);
    if (!w) return 4;
    windows.push_back(w);
  }
  ready();
  if (seconds > 0 && !windows.empty())
    SetTimer(windows.front(), kTimeoutTimer, static_cast<UINT>(seconds * 1000), nullptr);
  if (windows.empty()) {
    Sleep(seconds > 0 ? static_cast<DWORD>(seconds * 1000) : INFINITE);
    return 0;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (HWND w : windows) DestroyWindow(w);
  return 0;
}

void RecordStart(const std::wstring& name, int argc, wchar_t** argv) {
  const wchar_t* record = _wgetenv(L"VANTIQO_STANDIN_RECORD");
  if (!record || !*record) return;
  std::wstring line = name;
  for (int i = 1; i < argc; ++i) line += L" " + std::wstring(argv[i]);
  line += L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                      nullptr);
  // Appending in one write keeps the lines of programs started together whole.
  HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring exe = OwnPath();
  const std::wstring name = Lower(FileName(exe));
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(Lower(argv[i]));
  auto hasArg = [&](const wchar_t* a) {
    for (const auto& s : args)
      if (s == a) return true;
    return false;
  };

  std::printf("%ls pid %lu", FileName(exe).c_str(), GetCurrentProcessId());
  for (int i = 1; i < argc; ++i) std::printf(" %ls", argv[i]);
  std::printf("\n");
  std::fflush(stdout);
  const auto record = [&] { RecordStart(FileName(exe), argc, argv); };
  if (name == L"vqsvc.exe") {
    record();
    if (hasArg(L"/uninstall")) return UninstallService();
    if (hasArg(L"/install")) return InstallService(exe);
    if (RunAsService()) return 0;
    return RunWindows({}, TimeoutSeconds(30), [] {});
  }
  std::vector<std::wstring> classes;
  if (name == L"vantiqo.exe") classes = {L"TZELVAROGL"};
  if (name == L"updgui.exe") classes = {L"TAktualizator", L"TAktualizatorZV"};
  return RunWindows(classes, TimeoutSeconds(30), record);
}
