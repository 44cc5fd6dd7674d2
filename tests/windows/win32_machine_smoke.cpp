// A smoke run of Win32Machine against the Windows API (under Wine on the
// build machine): every call once, with the results the sandbox machine
// gives for the same steps. The same program plays the stand-ins it needs
// ("child-wait", "child-window", "child-service", "child-claim").
#include <windows.h>
// After windows.h: these rely on its types.
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "common/case_fold.h"
#include "platform/win32/ata_identify.h"
#include "platform/win32/win32_machine.h"

namespace {

using vq::RegRoot;
using vq::Win32Machine;

// Drives Win32Machine through real registry, file, process, window, service and shortcut
// operations and counts the results that differ from the expected ones. The checks need other
// processes to act on, so they start this same executable with a role as its first argument, and
// wmain plays that role instead of running the checks. Without a role, wmain runs the parts in
// order on one shared machine. Both counters are shared by all parts; a failed check is printed
// and the run goes on, and the exit code is 0 only when nothing failed.
int failures = 0;
int checks = 0;

// Does not stop the part on a failure, so code that depends on a checked value has to test it
// again, as the parts do with a plain if on sizes and optionals.
void Check(bool ok, const char* what, int line) {
  ++checks;
  if (!ok) {
    ++failures;
    std::printf("FAIL line %d: %s\n", line, what);
  }
}
// A macro, so that the printed text is the condition itself and the line is the caller's. Commas
// inside braces would split the argument, which is why the subkey comparison has a second pair of
// parentheses.
#define CHECK(cond) Check((cond), #cond, __LINE__)

// Wine's ntdll exports wine_get_version and the Windows one does not. The library is loaded in
// every process, so a module handle is enough.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Touches neither counter: a skipped step cannot fail the run, and only the printed line tells of
// it.
void Skip(const char* what, const char* reason) { std::printf("SKIP %s: %s\n", what, reason); }

// Polls `done` every 20 ms for at most `ms`.
template <typename F>
bool WaitFor(F done, int ms = 10000) {
  // The steady clock keeps the limit right when the system time is changed during the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the time, so it runs at least once and a change during the last
  // sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// ---- stand-in roles ---------------------------------------------------------

int ChildWait() {
  // The limit lets a child that no check managed to kill end by itself after a minute.
  Sleep(60000);
  return 0;
}

// DefWindowProcW answers WM_CLOSE by destroying the window. That brings WM_DESTROY here, and the
// quit message posted for it ends the loop in ChildWindow, so a close request ends the whole
// process.
LRESULT CALLBACK SmokeWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

bool MakeWindow(const wchar_t* className) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SmokeWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  return RegisterClassW(&wc) && CreateWindowExW(0, className, L"smoke", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                                nullptr, nullptr, wc.hInstance, nullptr);
}

// A window whose thread never reads its messages.
int ChildHung() {
  if (!MakeWindow(L"VqSmokeHung")) return 2;
  // Only the thread that created a window handles its messages, so while it sleeps a close request
  // stays unanswered.
  Sleep(60000);
  return 0;
}

// Returns 0 when the window was closed, 2 when it could not be made and 4 when nobody closed it
// within a minute.
int ChildWindow() {
  if (!MakeWindow(L"VqSmokeWindow")) return 2;
  MSG msg;
  const DWORD started = GetTickCount();
  // The unsigned difference stays right when the tick count wraps around to zero.
  while (GetTickCount() - started < 60000) {
    // With no handles to wait for, WAIT_OBJECT_0 means that messages came in. The wait ends after
    // 100 ms at the latest, so the one-minute limit is looked at even when no message arrives.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) continue;
    // The queue is emptied each time, because the wait above wakes for new input and not for
    // messages already seen and left behind.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      DispatchMessageW(&msg);
    }
  }
  return 4;
}

// ServiceMain sets these two and ServiceControl uses them on another thread. The handler is
// registered without a context pointer, so globals connect the two.
SERVICE_STATUS_HANDLE serviceStatus = nullptr;
HANDLE serviceStop = nullptr;

// Stop is accepted only in the running state, so the service manager turns down stop requests
// while the service is already stopping. The zeroed rest of the structure reports no error.
void Report(DWORD state) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(serviceStatus, &s);
}

DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    // The pending state is reported before the event is set. The other way round, ServiceMain
    // could report the stopped state first and this report would then overwrite it.
    Report(SERVICE_STOP_PENDING);
    SetEvent(serviceStop);
  }
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  serviceStatus = RegisterServiceCtrlHandlerExW(L"VqSmokeSvc", ServiceControl, nullptr);
  // A manual-reset event that starts unset: once the stop request sets it, it stays set, even if
  // the wait has not begun yet.
  serviceStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING);
  // Also ends after a minute without a stop request, so a forgotten service does not keep running.
  WaitForSingleObject(serviceStop, 60000);
  // Once its only service has stopped, the dispatcher in ChildService returns and the process
  // ends, which Services checks by looking for the executable.
  Report(SERVICE_STOPPED);
}

// The null entry ends the table. The dispatcher works only in a process started by the service
// manager; started by hand, the role returns 5.
int ChildService() {
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L"VqSmokeSvc"), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 5;
}

// The exit code is the answer that SingleInstance reads: 0 when the claim succeeded, 1 when
// another holder has it. The claim ends with this process.
int ChildClaim() {
  Win32Machine m;
  return m.ClaimSingleInstance() ? 0 : 1;
}

// ---- checks -------------------------------------------------------------------

void Registry(Win32Machine& m) {
  const std::string key = "Software\\VantiqoSmoke";
  // Clears what an aborted run may have left. The result is ignored because the key is normally
  // absent.
  m.DeleteKey(RegRoot::CurrentUser, key);
  CHECK(!m.KeyExists(RegRoot::CurrentUser, key));
  // The leading, doubled and trailing backslashes must be dropped and the missing parent keys
  // made: the value is read back below under the plain path Sub\Deep.
  CHECK(m.WriteString(RegRoot::CurrentUser, "\\" + key + "\\Sub\\\\Deep\\", "Name", "Zażółć gęślą"));
  CHECK(m.KeyExists(RegRoot::CurrentUser, key + "\\sub\\deep"));
  CHECK(m.ReadString(RegRoot::CurrentUser, key + "\\Sub\\Deep", "NAME") == "Zażółć gęślą");
  // Three ranges: 0x10 fits in 32 bits, 0x1122334455 does not, and -7 must keep its sign on the
  // way back.
  CHECK(m.WriteInteger(RegRoot::CurrentUser, key, "Small", 0x10));
  CHECK(m.WriteInteger(RegRoot::CurrentUser, key, "Big", 0x1122334455LL));
  CHECK(m.WriteInteger(RegRoot::CurrentUser, key, "Negative", -7));
  CHECK(m.WriteString(RegRoot::CurrentUser, key, "", "default"));
  CHECK(m.ReadInteger(RegRoot::CurrentUser, key, "Small") == 0x10);
  CHECK(m.ReadInteger(RegRoot::CurrentUser, key, "Big") == 0x1122334455LL);
  CHECK(m.ReadInteger(RegRoot::CurrentUser, key, "Negative") == -7);
  CHECK(!m.ReadString(RegRoot::CurrentUser, key, "Small"));  // wrong kind
  // The empty name is the key's default value, which holds text here, so an integer read finds
  // nothing.
  CHECK(!m.ReadInteger(RegRoot::CurrentUser, key, ""));
  CHECK(m.ReadString(RegRoot::CurrentUser, key, "") == "default");
  const auto values = m.Values(RegRoot::CurrentUser, key);
  // Small, Big, Negative and the default value; Sub is a key and does not count.
  CHECK(values.size() == 4);
  if (values.size() == 4 && UnderWine()) {
    // Wine keeps a key's values sorted by name; Windows lists them in the order written.
    Skip("registry value order", "Wine enumerates values sorted by name");
    // Sorted by name, the empty name comes first and Small last, the reverse of the order in which
    // those two were written.
    CHECK(values[0].name.empty() && values[0].text == "default");
    CHECK(values[3].name == "Small" && values[3].kind == vq::RegKind::Integer && values[3].number == 0x10);
  } else if (values.size() == 4) {
    CHECK(values[0].name == "Small" && values[0].kind == vq::RegKind::Integer && values[0].number == 0x10);
    CHECK(values[3].name.empty() && values[3].text == "default");
  }
  CHECK(m.CreateKey(RegRoot::CurrentUser, key + "\\B"));
  CHECK(m.CreateKey(RegRoot::CurrentUser, key + "\\a"));
  const auto subkeys = m.SubKeys(RegRoot::CurrentUser, key);
  // The order ignores case and creation order: B was made first, and by character code it would
  // also come before a.
  CHECK((subkeys == std::vector<std::string>{"a", "B", "Sub"}));
  CHECK(m.DeleteValue(RegRoot::CurrentUser, key, "Small"));
  CHECK(!m.DeleteValue(RegRoot::CurrentUser, key, "Small"));
  CHECK(!m.ReadValue(RegRoot::CurrentUser, key, "Small"));
  CHECK(m.DeleteKey(RegRoot::CurrentUser, key));
  CHECK(!m.KeyExists(RegRoot::CurrentUser, key + "\\Sub\\Deep"));
  CHECK(!m.DeleteKey(RegRoot::CurrentUser, key));
  // An empty path names the root itself, which must not be deleted, although KeyExists accepts it
  // below.
  CHECK(!m.DeleteKey(RegRoot::CurrentUser, ""));

  // Classes are the machine's own classes key.
  CHECK(m.WriteString(RegRoot::ClassesRoot, ".vqsmoke\\shell", "", "open"));
  // Reading through the other root shows where the write landed; reading through ClassesRoot again
  // would not.
  CHECK(m.ReadString(RegRoot::LocalMachine, "SOFTWARE\\Classes\\.vqsmoke\\shell", "") == "open");
  CHECK(m.DeleteKey(RegRoot::ClassesRoot, ".vqsmoke"));
  CHECK(!m.KeyExists(RegRoot::LocalMachine, "SOFTWARE\\Classes\\.vqsmoke"));
  CHECK(m.KeyExists(RegRoot::ClassesRoot, ""));
}

// TempPath ends with a backslash, so the name is simply appended. The space and the Polish letters
// put path handling and the conversion to wide characters to the test. Several parts share this
// folder, so each deletes it before use.
std::string Temp(Win32Machine& m) { return m.TempPath() + "vq smoke ąę"; }

void Files(Win32Machine& m) {
  const std::string dir = Temp(m);
  m.DeleteTree(dir);
  CHECK(!m.FolderExists(dir));
  CHECK(!m.CreateFolder(dir + "\\a\\b"));  // one level only
  CHECK(m.CreateFolder(dir));
  CHECK(!m.CreateFolder(dir));
  // A trailing backslash is accepted, and a folder does not count as a file.
  CHECK(m.FolderExists(dir + "\\") && !m.FileExists(dir));
  CHECK(m.CreateFolder(dir + "/sub"));
  const std::string file = dir + "\\sub\\plik ź.txt";
  {
    HANDLE h = CreateFileW(vq::win32::Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CHECK(h != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "abc", 3, &written, nullptr);
    // Held without sharing: "in use".
    CHECK(!m.RemoveFile(file));
    CloseHandle(h);
  }
  CHECK(m.FileExists(dir + "//sub//plik ź.txt") && !m.FolderExists(file));
  // The last argument true means fail if the target exists, so the same copy is refused the second
  // time and passes with false.
  CHECK(m.CopyFileTo(file, dir + "\\copy.txt", true));
  CHECK(!m.CopyFileTo(file, dir + "\\copy.txt", true));
  CHECK(m.CopyFileTo(file, dir + "\\copy.txt", false));
  CHECK(!m.CopyFileTo(dir + "\\sub", dir + "\\folder-copy", false));
  // The directory bit is passed on purpose: it must be ignored while the other two are set.
  CHECK(m.SetAttributes(dir + "\\copy.txt", vq::kAttrReadOnly | vq::kAttrHidden | vq::kAttrDirectory));
  const auto attrs = m.GetAttributes(dir + "\\copy.txt");
  CHECK(attrs && (*attrs & vq::kAttrReadOnly) && (*attrs & vq::kAttrHidden) &&
        !(*attrs & vq::kAttrDirectory));
  CHECK(!m.CopyFileTo(file, dir + "\\copy.txt", false));  // read-only target
  CHECK(!m.RemoveFile(dir + "\\copy.txt"));               // read-only
  CHECK(!m.RemoveFile(dir + "\\sub"));                    // a folder
  CHECK(!m.RemoveFile(dir + "\\missing"));
  CHECK(!m.GetAttributes(dir + "\\missing"));
  const auto listed = m.ListFolder(dir);
  // Two entries, although sub holds a file: the listing does not go into subfolders.
  CHECK(listed.size() == 2);
  if (listed.size() == 2) {
    CHECK(listed[0].name == "copy.txt" && !listed[0].IsFolder());
    CHECK(listed[1].name == "sub" && listed[1].IsFolder());
  }
  CHECK(m.ListFolder(dir + "\\missing").empty());
  CHECK(!m.RemoveFolder(dir + "\\sub"));  // not empty
  // Clears the read-only bit, without which RemoveFile refuses the file, as checked above.
  CHECK(m.SetAttributes(dir + "\\copy.txt", 0));
  CHECK(m.RemoveFile(dir + "\\copy.txt"));
  CHECK(m.SetAttributes(file, vq::kAttrReadOnly));
  {
    // A file in use stays, with its folders and its read-only bit.
    HANDLE h =
        CreateFileW(vq::win32::Wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(h != INVALID_HANDLE_VALUE);
    CHECK(!m.DeleteTree(dir));
    CloseHandle(h);
    const auto kept = m.GetAttributes(file);
    // DeleteTree removes read-only files, but one it could not remove must still have its bit
    // afterwards.
    CHECK(kept && (*kept & vq::kAttrReadOnly));
    CHECK(m.ListFolder(dir).size() == 1);
  }
  CHECK(m.DeleteTree(dir));  // read-only files go too
  CHECK(!m.FolderExists(dir));
  CHECK(m.DeleteTree(dir));  // nothing left, as nothing was there
  // The root of a drive must be refused outright.
  CHECK(!m.DeleteTree("C:\\"));

  const std::string cwd = m.CurrentDirectory();
  CHECK(!cwd.empty() && cwd.back() == '\\');
  CHECK(m.CreateFolder(dir));
  CHECK(m.ChangeDirectory(dir));
  CHECK(m.CreateFolder("rel"));
  CHECK(m.FolderExists(dir + "\\rel"));
  CHECK(m.HostPath("rel") == std::filesystem::path(vq::win32::Wide(dir + "\\rel")));
  CHECK(!m.ChangeDirectory(dir + "\\missing"));
  // Windows does not remove a folder that is a process's current directory, so the old one is
  // restored before the tree is deleted.
  CHECK(m.ChangeDirectory(cwd));
  bool threw = false;
  try {
    // A network path has no host path here and must throw MachineError; another exception type
    // would not be caught and would end the run.
    m.HostPath("\\\\server\\share\\x");
  } catch (const vq::MachineError&) {
    threw = true;
  }
  CHECK(threw);
  CHECK(m.DeleteTree(dir));
}

// Tree walks never follow a link, and removing a link leaves its target.
void Links(Win32Machine& m) {
  const std::string dir = Temp(m);
  const std::string outside = m.TempPath() + "vq smoke outside";
  m.DeleteTree(dir);
  m.DeleteTree(outside);
  CHECK(m.CreateFolder(dir) && m.CreateFolder(outside));
  CHECK(m.CopyFileTo(vq::win32::Utf8(m.RunningExecutablePath().wstring()), outside + "\\keep.exe", true));
  const std::wstring folderLink = vq::win32::Wide(dir + "\\to-outside");
  const std::wstring fileLink = vq::win32::Wide(dir + "\\keep-link.exe");
  const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // The second link is tried only if the first was made. Whatever happens, the two deletions at
  // the end clean up.
  const bool made =
      CreateSymbolicLinkW(folderLink.c_str(), vq::win32::Wide(outside).c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged) &&
      CreateSymbolicLinkW(fileLink.c_str(), vq::win32::Wide(outside + "\\keep.exe").c_str(), unprivileged);
  if (!made) {
    Skip("symbolic links", "this account may not create them");
  } else if (GetFileAttributesW(folderLink.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Skip("symbolic links", "CreateSymbolicLinkW answers success and creates nothing (Wine)");
  } else {
    const auto a = m.GetAttributes(dir + "\\to-outside");
    // A link to a folder is reported as a reparse point without the directory bit. Walks that go
    // by this bit treat it as a single entry and do not go inside.
    CHECK(a && (*a & vq::kAttrReparsePoint) && !(*a & vq::kAttrDirectory));
    // Existence checks do follow the link, unlike the attributes and the listing.
    CHECK(m.FolderExists(dir + "\\to-outside") && m.FileExists(dir + "\\keep-link.exe"));
    CHECK(m.FileExists(dir + "\\to-outside\\keep.exe"));
    const auto listed = m.ListFolder(dir);
    CHECK(listed.size() == 2 && !listed[0].IsFolder() && !listed[1].IsFolder());
    CHECK(!m.SetAttributes(dir + "\\to-outside", vq::kAttrHidden));
    CHECK(m.RemoveFile(dir + "\\keep-link.exe"));
    CHECK(m.FileExists(outside + "\\keep.exe"));
    CHECK(m.DeleteTree(dir));
    // The folder link was still in the tree when it was deleted; a walk through it would have
    // taken keep.exe along.
    CHECK(m.FileExists(outside + "\\keep.exe"));
  }
  // After the link checks the tree is already gone, which counts as success; after a skip this
  // removes what was made.
  CHECK(m.DeleteTree(dir));
  CHECK(m.DeleteTree(outside));
}

void DiskIdentify() {
  unsigned char identify[vq::win32::kAtaIdentifySize] = {};
  const char serial[] = "  WD-WCC4E1234567   ";  // 20 characters as the drive stores them, swapped
  // ATA stores text as 16-bit words with the two characters swapped, and the serial number fills
  // bytes 20 to 39. For i = 2 the pair WD is stored as D in byte 22 and W in byte 23. Reading must
  // swap the pairs back and trim the padding on both sides.
  for (int i = 0; i < 20; i += 2) {
    identify[20 + i] = static_cast<unsigned char>(serial[i + 1]);
    identify[20 + i + 1] = static_cast<unsigned char>(serial[i]);
  }
  CHECK(vq::win32::AtaSerialNumber(identify) == "WD-WCC4E1234567");
  std::memset(identify + 20, ' ', 20);
  // A field of nothing but blanks, a tab among them, must give no serial number rather than an
  // empty one.
  identify[25] = '\t';
  CHECK(!vq::win32::AtaSerialNumber(identify));
}

// The values differ from computer to computer, so mostly their form is checked and the values are
// printed for the reader.
void Identifiers(Win32Machine& m) {
  DiskIdentify();
  for (auto folder :
       {vq::KnownFolder::ProgramFiles, vq::KnownFolder::CommonAppData, vq::KnownFolder::UserAppData}) {
    const auto path = m.KnownFolderPath(folder);
    // Known folders come without a trailing backslash, while TempPath and CurrentDirectory come
    // with one; callers join names accordingly.
    CHECK(path && !path->empty() && path->back() != '\\' && m.FolderExists(*path));
    std::printf("known folder %d: %s\n", static_cast<int>(folder), path ? path->c_str() : "(none)");
  }
  const std::string temp = m.TempPath();
  // More than three characters means more than a bare drive root such as C:\.
  CHECK(temp.size() > 3 && temp.back() == '\\' && m.FolderExists(temp));
  CHECK(m.AnsiCodePage() == static_cast<int>(GetACP()));
  const auto formats = m.UserRegionalFormats();
  CHECK(!formats.longTimeFormat.empty() && !formats.shortDateFormat.empty() &&
        !formats.decimalSeparator.empty());
  std::printf("regional: %s | %s | %s, code page %d\n", formats.longTimeFormat.c_str(),
              formats.shortDateFormat.c_str(), formats.decimalSeparator.c_str(), m.AnsiCodePage());
  CHECK(m.VolumeSerial('c').has_value());
  CHECK(!m.VolumeSerial('1').has_value());
  std::printf("volume C: %s\n", vq::VolumeSerialText(m.VolumeSerial('C').value_or(0)).c_str());
  const auto disk = m.DiskSerial();
  std::printf("disk serial: %s\n", disk ? disk->c_str() : "(none)");
  // A computer may report no disk serial number, but one that is reported must not be empty or
  // padded.
  if (disk) CHECK(!disk->empty() && disk->front() != ' ' && disk->back() != ' ');
  const auto adapters = m.AdapterAddresses();
  std::printf("adapters: %zu\n", adapters.size());
  for (const auto& a : adapters) {
    // An address of all zeros must have been left out. An empty list passes.
    CHECK(a != vq::AdapterAddress{});
    std::printf("  %02X-%02X-%02X-%02X-%02X-%02X\n", a[0], a[1], a[2], a[3], a[4], a[5]);
  }
  const auto t0 = m.TickCount();
  // The tick count moves in steps of about 10 to 16 ms, so a shorter sleep could leave it
  // unchanged.
  Sleep(20);
  CHECK(m.TickCount() > t0);
  m.Beep();
  m.NotifyAssociationsChanged();
  std::printf("administrator: %s\n", m.IsAdmin() ? "yes" : "no");
}

// A copy of this program under its own name, in a folder of its own.
std::string CopyOfSelf(Win32Machine& m, const std::string& name) {
  const std::string dir = m.TempPath() + "vq-smoke-bin";
  m.CreateFolder(dir);
  const std::string copy = dir + "\\" + name;
  // Overwrites a copy left by an earlier run. The separate name lets FindProcess tell the child
  // from this program, which runs from the same code.
  m.CopyFileTo(vq::win32::Utf8(m.RunningExecutablePath().wstring()), copy, false);
  return copy;
}

void Processes(Win32Machine& m) {
  const std::string self = vq::win32::Utf8(m.RunningExecutablePath().wstring());
  CHECK(m.FileExists(self));
  const std::string exe = CopyOfSelf(m, "vqsmoke_child.exe");
  CHECK(m.FileExists(exe));
  CHECK(m.RunCommandLine("\"" + exe + "\" child-wait"));
  // The child starts on its own time, so it is polled for. The capital letters show that the
  // search ignores case.
  CHECK(WaitFor([&] { return m.FindProcess("VQSMOKE_CHILD.EXE").has_value(); }));
  const auto p = m.FindProcess("vqsmoke_child.exe");
  CHECK(p.has_value());
  // The steps below need the process id.
  if (!p) return;
  std::printf("child: %u %s %s\n", p->pid, p->exeName.c_str(), p->exeWinPath.c_str());
  CHECK(vq::EqualsNoCase(p->exeWinPath, exe));
  const bool removed = m.RemoveFile(exe);
  CHECK(!removed);  // in use
  CHECK(m.KillProcess(p->pid) == vq::KillResult::Ended);
  // Passes only if the first call waited for the process to be gone, not merely asked for its end.
  CHECK(m.KillProcess(p->pid) == vq::KillResult::NotFound);
  CHECK(!m.FindProcess("vqsmoke_child.exe"));

  // As the service is installed: through the shell, found in the current directory.
  const std::string cwd = m.CurrentDirectory();
  CHECK(m.ChangeDirectory(exe.substr(0, exe.rfind('\\'))));
  // The name has no folder and no extension: cmd.exe finds it in the current directory and adds
  // .exe.
  CHECK(m.RunCommandLine("cmd.exe /c vqsmoke_child child-wait"));
  // The started command received its current directory when it was created, so changing back at
  // once does not disturb it.
  CHECK(m.ChangeDirectory(cwd));
  CHECK(WaitFor([&] { return m.FindProcess("vqsmoke_child.exe").has_value(); }));
  if (const auto again = m.FindProcess("vqsmoke_child.exe"))
    CHECK(m.KillProcess(again->pid) == vq::KillResult::Ended);
  CHECK(m.RemoveFile(exe));
  CHECK(m.RunCommandLine("cmd.exe /c exit 0"));
  CHECK(!m.RunCommandLine("vq_no_such_program_here.exe"));
  CHECK(!m.RunCommandLine(""));
}

void Windows(Win32Machine& m) {
  const std::string exe = CopyOfSelf(m, "vqsmoke_window.exe");
  CHECK(m.ShellOpen(exe, "child-window", m.TempPath()));
  CHECK(!m.ShellOpen(m.TempPath() + "vq-no-such-file.exe", "", ""));
  CHECK(WaitFor([&] { return m.FindWindowByClass("vqsmokewindow").has_value(); }));
  const auto w = m.FindWindowByClass("VqSmokeWindow");
  CHECK(w.has_value());
  if (!w) return;
  const auto p = m.FindProcess("vqsmoke_window.exe");
  // The search ignores case, but the entry carries the class name as it was registered.
  CHECK(p && p->pid == w->pid && w->className == "VqSmokeWindow");
  CHECK(m.WindowExists(*w));
  bool listed = false;
  for (const auto& e : m.Windows()) listed = listed || e.handle == w->handle;
  CHECK(listed);
  // Windows may give a closed window's handle to a new one, so a known handle with a different
  // class must not count as the same window.
  vq::WindowEntry other = *w;
  other.className = "SomethingElse";
  CHECK(!m.WindowExists(other));
  CHECK(m.RequestWindowClose(*w, std::chrono::milliseconds(5000)));
  // Neither this nor the next check polls: a successful close request must return only after the
  // window and its process are gone.
  CHECK(!m.WindowExists(*w));
  CHECK(!m.FindProcess("vqsmoke_window.exe"));
  CHECK(m.RequestWindowClose(*w, std::chrono::milliseconds(100)));  // already gone

  // A window that does not answer is not waited for past the time given.
  CHECK(m.RunCommandLine("\"" + exe + "\" child-hung"));
  CHECK(WaitFor([&] { return m.FindWindowByClass("VqSmokeHung").has_value(); }));
  if (const auto hung = m.FindWindowByClass("VqSmokeHung")) {
    CHECK(!m.RequestWindowClose(*hung, std::chrono::milliseconds(500)));
    CHECK(m.WindowExists(*hung));
    CHECK(m.KillProcess(hung->pid) == vq::KillResult::Ended);
    // The window may outlast its killed process for a moment, so this is polled.
    CHECK(WaitFor([&] { return !m.WindowExists(*hung); }));
  }
  CHECK(m.RemoveFile(exe));
}

void Services(Win32Machine& m) {
  const std::string exe = CopyOfSelf(m, "vqsmoke_service.exe");
  const std::string image = "\"" + exe + "\" child-service";
  m.DeleteService("VqSmokeSvc");
  CHECK(m.RegisterService("VqSmokeSvc", "Vantiqo Smoke Service", image));
  // Service names ignore case, so this is a duplicate and must not replace the first registration.
  CHECK(!m.RegisterService("vqsmokesvc", "Other", image));
  auto s = m.FindService("VQSMOKESVC");
  // A search in any case returns the name as registered, and the command line keeps its quotes and
  // its role argument.
  CHECK(s && s->name == "VqSmokeSvc" && s->displayName == "Vantiqo Smoke Service" && s->imagePath == image &&
        s->state == vq::ServiceState::Stopped);
  bool listed = false;
  for (const auto& e : m.Services()) listed = listed || (e.name == "VqSmokeSvc" && e.imagePath == image);
  CHECK(listed);
  CHECK(!m.StopService("VqSmokeSvc"));  // not running
  CHECK(m.LaunchService("VqSmokeSvc"));
  // The service reports its running state from its own process, so the state is polled after the
  // launch.
  CHECK(WaitFor([&] {
    const auto now = m.FindService("VqSmokeSvc");
    return now && now->state == vq::ServiceState::Running;
  }));
  CHECK(!m.LaunchService("VqSmokeSvc"));  // already running
  CHECK(m.FindProcess("vqsmoke_service.exe").has_value());
  CHECK(m.StopService("VqSmokeSvc"));
  // Read once, without polling: StopService must return only when the service has stopped.
  s = m.FindService("VqSmokeSvc");
  CHECK(s && s->state == vq::ServiceState::Stopped);
  CHECK(!m.FindProcess("vqsmoke_service.exe"));
  CHECK(m.DeleteService("VqSmokeSvc"));
  CHECK(!m.FindService("VqSmokeSvc"));
  CHECK(!m.DeleteService("VqSmokeSvc"));
  CHECK(!m.LaunchService("VqSmokeSvc"));
  m.RemoveFile(exe);
}

// Reads the shortcut back through the shell's own COM objects rather than through the machine.
// True means that the file was loaded; a target or folder that could not be read leaves its
// argument unchanged.
bool ReadLink(const std::string& link, std::wstring& target, std::wstring& folder) {
  // Declared first, so it is destroyed last, after the two interfaces have been released.
  const vq::win32::ComScope com;
  IShellLinkW* shellLink = nullptr;
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                       reinterpret_cast<void**>(&shellLink))) &&
            SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(vq::win32::Wide(link).c_str(), STGM_READ));
  wchar_t buffer[MAX_PATH] = {};
  // The raw form is the path as stored, with environment variables left unexpanded.
  if (ok && SUCCEEDED(shellLink->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) target = buffer;
  if (ok && SUCCEEDED(shellLink->GetWorkingDirectory(buffer, MAX_PATH))) folder = buffer;
  // Each pointer holds a reference of its own. One that was never obtained is still null, because
  // the chain above stops at the first failure.
  if (file) file->Release();
  if (shellLink) shellLink->Release();
  return ok;
}

void ShellLinks(Win32Machine& m) {
  const std::string dir = Temp(m);
  m.DeleteTree(dir);
  CHECK(m.CreateFolder(dir));
  const std::string target = vq::win32::Utf8(m.RunningExecutablePath().wstring());
  CHECK(m.CreateShellLink(dir + "\\Vantiqo ś.lnk", target, dir));
  CHECK(m.FileExists(dir + "\\Vantiqo ś.lnk"));
  std::wstring readTarget, readFolder;
  CHECK(ReadLink(dir + "\\Vantiqo ś.lnk", readTarget, readFolder));
  CHECK(vq::EqualsNoCase(vq::win32::Utf8(readTarget), target));
  CHECK(vq::win32::Utf8(readFolder) == dir);
  // The missing parent folder must not be created on the way.
  CHECK(!m.CreateShellLink(dir + "\\missing\\x.lnk", target, dir));
  CHECK(m.DeleteTree(dir));
}

// Returns the child's exit code, or -1 when it did not start. A child still running after 20
// seconds gives STILL_ACTIVE, 259, which matches neither the 0 nor the 1 the caller expects.
int RunChild(const std::string& exe, const char* role) {
  // CreateProcessW may write into the command line, so it needs a buffer that can be changed.
  std::wstring line = L"\"" + vq::win32::Wide(exe) + L"\" " + vq::win32::Wide(role);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  WaitForSingleObject(pi.hProcess, 20000);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

void SingleInstance(Win32Machine& m) {
  const std::string self = vq::win32::Utf8(m.RunningExecutablePath().wstring());
  {
    Win32Machine first;
    CHECK(first.ClaimSingleInstance());
    CHECK(first.ClaimSingleInstance());  // again, by its holder
    Win32Machine second;
    // The claim belongs to the object, not the process: a second machine in the same program is
    // refused, just like the child process below.
    CHECK(!second.ClaimSingleInstance());
    CHECK(RunChild(self, "child-claim") == 1);
  }
  // Leaving the block destroyed the holder and gave up the claim, so a new process can take it.
  CHECK(RunChild(self, "child-claim") == 0);
  Win32Machine third;
  CHECK(third.ClaimSingleInstance());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  const std::wstring role = argc > 1 ? argv[1] : L"";
  // Roles are handled before any check runs; otherwise a child would start the whole run again,
  // with children of its own.
  if (role == L"child-wait") return ChildWait();
  if (role == L"child-window") return ChildWindow();
  if (role == L"child-hung") return ChildHung();
  if (role == L"child-service") return ChildService();
  if (role == L"child-claim") return ChildClaim();

  Win32Machine m;
  const struct {
    const char* name;
    void (*run)(Win32Machine&);
  } parts[] = {{"registry", Registry},
               {"files", Files},
               {"links", Links},
               {"identifiers", Identifiers},
               {"processes", Processes},
               {"windows", Windows},
               {"services", Services},
               {"shell links", ShellLinks},
               {"single instance", SingleInstance}};
  for (const auto& part : parts) {
    const int before = failures;
    part.run(m);
    std::printf("%-16s %s\n", part.name, failures == before ? "ok" : "FAILED");
    // Flushed after each part, so the finished results are visible even if a later part hangs or
    // crashes.
    std::fflush(stdout);
  }
  std::printf("%d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
