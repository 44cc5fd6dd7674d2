// Win32 machine: services through the service control manager.
#include <thread>
#include <vector>

#include "platform/win32/win32_machine.h"

namespace vq {

using win32::Handle;
using win32::ServiceHandle;
using win32::Utf8;
using win32::Wide;

namespace {

// Limits each wait in WaitStopped separately. Polling, waiting for the process and waiting after
// its termination can together take about 15 seconds.
constexpr DWORD kStopWaitMs = 5000;

// The two nulls select the local computer and its active service database. Callers ask for the
// least access that does the job, since creating services needs more rights than connecting.
ServiceHandle Manager(DWORD access) { return ServiceHandle(OpenSCManagerW(nullptr, nullptr, access)); }

// Accepts an invalid manager and passes the failure on, so callers need to test only the service
// handle.
ServiceHandle Open(const ServiceHandle& manager, std::string_view name, DWORD access) {
  if (!manager.Valid() || name.empty()) return ServiceHandle(nullptr);
  return ServiceHandle(OpenServiceW(manager.Get(), Wide(name).c_str(), access));
}

ServiceState StateOf(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return ServiceState::Stopped;
    case SERVICE_START_PENDING:
      return ServiceState::StartPending;
    case SERVICE_STOP_PENDING:
      return ServiceState::StopPending;
    default:
      return ServiceState::Running;  // running, paused and their pending states
  }
}

// A snapshot that may be outdated at once; WaitStopped therefore asks again on each turn.
std::optional<SERVICE_STATUS_PROCESS> Status(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed))
    return std::nullopt;
  return status;
}

// Owns copies of the strings, because the pointers Windows returns lead into a buffer that ends
// with ConfigOf.
struct Config {
  DWORD type = 0;
  std::string displayName;
  std::string imagePath;
};

std::optional<Config> ConfigOf(SC_HANDLE service) {
  DWORD needed = 0;
  // Meant to fail: with no buffer it only reports the size needed. If it fails for another reason,
  // such as missing rights, needed stays 0 and there is nothing to read.
  QueryServiceConfigW(service, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service, config, needed, &needed)) return std::nullopt;
  return Config{config->dwServiceType, Utf8(config->lpDisplayName), Utf8(config->lpBinaryPathName)};
}

// The name as the manager stores it, found through the display name.
std::string StoredName(const ServiceHandle& manager, const std::string& displayName, std::string_view asked) {
  // Service names have at most 256 characters, plus the NUL. Windows ignores case when it opens a
  // service, so asking for "spooler" finds "Print Spooler" and this returns the stored "Spooler".
  // If the lookup fails, the name as asked is used.
  wchar_t buffer[257];
  DWORD size = static_cast<DWORD>(std::size(buffer));
  if (GetServiceKeyNameW(manager.Get(), Wide(displayName).c_str(), buffer, &size))
    return Utf8(std::wstring_view(buffer, size));
  return std::string(asked);
}

// Waits until the service reports stopped and its process has ended.
bool WaitStopped(SC_HANDLE service, DWORD pid) {
  // Opened before the polling starts: while this handle is held, Windows cannot give the process
  // id to another process, so the termination below cannot hit a stranger. A pid of 0 means there
  // is no process to wait for.
  const Handle process(pid ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid) : nullptr);
  const ULONGLONG until = GetTickCount64() + kStopWaitMs;
  for (;;) {
    const auto status = Status(service);
    if (!status) return false;
    if (status->dwCurrentState == SERVICE_STOPPED) break;
    // Running out of time leaves the loop just as stopping does. What follows decides: with a
    // process handle the process is waited for and, if need be, ended; without one the state is
    // read once more.
    if (GetTickCount64() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!process.Valid()) {
    const auto status = Status(service);
    return status && status->dwCurrentState == SERVICE_STOPPED;
  }
  if (WaitForSingleObject(process.Get(), kStopWaitMs) == WAIT_OBJECT_0) return true;
  // A service that does not end on its stop control is ended, as a stuck one must be.
  TerminateProcess(process.Get(), 1);
  return WaitForSingleObject(process.Get(), kStopWaitMs) == WAIT_OBJECT_0;
}

}  // namespace

bool Win32Machine::RegisterService(std::string_view name, std::string_view displayName,
                                   std::string_view imagePath) {
  // Windows does not allow slashes or backslashes in service names.
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) return false;
  const ServiceHandle manager = Manager(SC_MANAGER_CREATE_SERVICE);
  if (!manager.Valid()) return false;
  // Registers the service to start with the system under the LocalSystem account (the null account
  // name), but does not start it now; that takes LaunchService. If the name is already taken, the
  // call fails and the existing service stays as it was.
  const ServiceHandle service(
      CreateServiceW(manager.Get(), Wide(name).c_str(), Wide(displayName).c_str(), SERVICE_QUERY_STATUS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                     Wide(imagePath).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  return service.Valid();
}

std::optional<ServiceEntry> Win32Machine::FindService(std::string_view name) const {
  const ServiceHandle manager = Manager(SC_MANAGER_CONNECT);
  const ServiceHandle service = Open(manager, name, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
  if (!service.Valid()) return std::nullopt;
  const auto config = ConfigOf(service.Get());
  const auto status = Status(service.Get());
  // SERVICE_WIN32 covers own-process and shared-process services, so drivers are not reported, in
  // line with the filter in Services.
  if (!config || !status || !(config->type & SERVICE_WIN32)) return std::nullopt;
  return ServiceEntry{StoredName(manager, config->displayName, name), config->displayName, config->imagePath,
                      StateOf(status->dwCurrentState)};
}

std::vector<ServiceEntry> Win32Machine::Services() const {
  std::vector<ServiceEntry> out;
  const ServiceHandle manager = Manager(SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
  if (!manager.Valid()) return out;
  DWORD needed = 0, count = 0, resume = 0;
  std::vector<BYTE> buffer;
  BOOL done = FALSE;
  for (int attempt = 0; attempt < 4 && !done; ++attempt) {
    // The first turn offers 4096 bytes. If the call then reports 10000 bytes still to come, the
    // second offers 4096 + 10000 + 4096 = 18192, with some spare for services added in between.
    buffer.resize(buffer.size() + needed + 4096);
    // Start from the beginning again: the list is rebuilt in the larger buffer, and resuming would
    // lose the entries of the previous turn.
    resume = 0;
    done = EnumServicesStatusExW(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                 buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count, &resume,
                                 nullptr);
    if (!done && GetLastError() != ERROR_MORE_DATA) return out;
  }
  if (!done) return out;
  const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // The enumeration does not give the image path, so each service is opened for it. One that
    // cannot be opened stays in the list with an empty path.
    const ServiceHandle service = Open(manager, Utf8(entries[i].lpServiceName), SERVICE_QUERY_CONFIG);
    const auto config = service.Valid() ? ConfigOf(service.Get()) : std::nullopt;
    out.push_back({Utf8(entries[i].lpServiceName), Utf8(entries[i].lpDisplayName),
                   config ? config->imagePath : std::string(),
                   StateOf(entries[i].ServiceStatusProcess.dwCurrentState)});
  }
  return out;
}

// True means the start was accepted, not that the service has reached the running state. A service
// already running makes StartServiceW fail and gives false.
bool Win32Machine::LaunchService(std::string_view name) {
  const ServiceHandle manager = Manager(SC_MANAGER_CONNECT);
  const ServiceHandle service = Open(manager, name, SERVICE_START);
  return service.Valid() && StartServiceW(service.Get(), 0, nullptr);
}

bool Win32Machine::StopService(std::string_view name) {
  const ServiceHandle manager = Manager(SC_MANAGER_CONNECT);
  const ServiceHandle service = Open(manager, name, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service.Valid()) return false;
  // Taken before the stop control, because the process id is no longer reported once the service
  // has stopped. A service that is already stopped returns false, so true means that this call saw
  // it stop.
  const auto before = Status(service.Get());
  if (!before || before->dwCurrentState == SERVICE_STOPPED) return false;
  SERVICE_STATUS status{};
  if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status) &&
      GetLastError() != ERROR_SERVICE_CANNOT_ACCEPT_CTRL)  // already stopping
    return false;
  // A shared host process serves others too; only an own process is waited for.
  const bool ownProcess = (before->dwServiceType & SERVICE_WIN32_OWN_PROCESS) != 0;
  // Passing 0 keeps WaitStopped from waiting for, or ending, a process that hosts other services;
  // the reported state alone then decides.
  return WaitStopped(service.Get(), ownProcess ? before->dwProcessId : 0);
}

bool Win32Machine::DeleteService(std::string_view name) {
  const ServiceHandle manager = Manager(SC_MANAGER_CONNECT);
  const ServiceHandle service = Open(manager, name, DELETE);
  // The leading :: picks the Windows function over this method of the same name. Windows only
  // marks the service for deletion; the entry goes when the service has stopped and its last open
  // handle is closed.
  return service.Valid() && ::DeleteService(service.Get());
}

}  // namespace vq
