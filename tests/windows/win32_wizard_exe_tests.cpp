// Vantiqo_Install.exe itself under Wine, driven from outside its process by
// messages to its windows, against the stand-in service: an installation
// keeps a copy of this very program in Backup, a repair started from that copy
// runs by itself to the group page without a taskbar button and closes itself
// after the update notice, and the uninstall entry's command line opens the
// program's removal question and removes the installation.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "eventually.h"
#include "install/controls.h"
#include "platform/win32/wide.h"
#include "scratch_machine.h"
#include "tiny_service.h"

namespace vq {
namespace {

constexpr char kBackupCopy[] = "C:\\ProgramData\\vantiqo\\Backup\\vantiqo_Install.exe";
constexpr char kInstallFolder[] = "C:\\Program Files\\Ostrel\\vantiqo\\";

// The build machine's "/a/b" as Wine shows it.
std::string FromBuildMachine(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::string Text(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);  // WM_GETTEXT, which crosses processes
  return win32::Utf8(text);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::path(win32::Wide(path)), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A running Vantiqo_Install.exe and its windows.
class Program {
 public:
  explicit Program(const std::string& commandLine) {
    std::wstring command = win32::Wide(commandLine);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                              &process_) != FALSE;
  }
  ~Program() {
    if (!started_) return;
    if (!Ended(0)) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  bool started() const { return started_; }

  // Its top-level window with this caption; shown only, when asked.
  HWND Window(const char* caption, bool shown = true) const {
    struct Search {
      DWORD pid;
      std::wstring caption;
      bool shown;
      HWND found;
    } search{process_.dwProcessId, win32::Wide(caption), shown, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(data);
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          wchar_t text[64] = {};
          GetWindowTextW(window, text, 64);
          if (pid != s.pid || s.caption != text || (s.shown && !IsWindowVisible(window))) return TRUE;
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND WaitForWindow(const char* caption) const {
    HWND found = nullptr;
    test::Eventually([&] { return (found = Window(caption)) != nullptr; }, std::chrono::seconds(60));
    return found;
  }
  // The wizard's control of this name (its id is its place in the table, from 1).
  HWND Control(std::string_view name) const {
    const auto& all = WizardControls();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].name == name) return GetDlgItem(Window("Setup", false), static_cast<int>(i) + 1);
    return nullptr;
  }
  // Posted, so that a modal window the click opens does not hold this process.
  static void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
  bool Ended(int limitMs) const { return WaitForSingleObject(process_.hProcess, limitMs) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// A button of a window by its text.
HWND Button(HWND window, const char* text) {
  struct Search {
    std::string text;
    HWND found;
  } search{text, nullptr};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        if (Text(child) != s.text) return TRUE;
        s.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class WizardProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = test::StartTinyService(settings_);
    SetEnvironmentVariableW(L"VANTIQO_SERVICE_HOST", win32::Wide(settings_.serviceHost).c_str());
  }
  void TearDown() override {
    for (const auto& process : machine_->Processes()) {
      std::string path = process.exeWinPath;
      std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
      if (path.starts_with("c:\\program files\\ostrel\\") || path.starts_with("c:\\programdata\\vantiqo\\"))
        machine_->KillProcess(process.pid);
    }
    if (machine_->FindService("vQUpd_SVC")) {
      machine_->StopService("vQUpd_SVC");
      machine_->DeleteService("vQUpd_SVC");
    }
    SetEnvironmentVariableW(L"VANTIQO_SERVICE_HOST", nullptr);
  }

  // The account page, the licence, the group page and the download, by hand.
  void Install(Program& program) {
    ASSERT_NE(program.WaitForWindow("Setup"), nullptr);
    EXPECT_NE(program.Window("Instalator"), nullptr) << "no window carries the taskbar button";
    for (const char* edit : {ctl::edtMail, ctl::edtPassword})
      SendMessageW(program.Control(edit), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(L"jan.kowalski@example.com"));
    Program::Click(program.Control(ctl::InstallButon));
    HWND licence = program.WaitForWindow("EULA");
    ASSERT_NE(licence, nullptr);
    Program::Click(Button(licence, "Yes"));
    ASSERT_TRUE(test::Eventually([&] { return IsWindowEnabled(Button(licence, "Next >>>")) != FALSE; }));
    Program::Click(Button(licence, "Next >>>"));
    ASSERT_TRUE(test::Eventually([&] { return IsWindowVisible(program.Control(ctl::Dalej3)) != FALSE; },
                                 std::chrono::seconds(60)));
    Program::Click(program.Control(ctl::Dalej3));
    ASSERT_TRUE(test::Eventually([&] { return IsWindowVisible(program.Control(ctl::Dalej4)) != FALSE; },
                                 std::chrono::seconds(90)));
    Program::Click(program.Control(ctl::cbRun));  // start nothing
    ASSERT_TRUE(test::Eventually(
        [&] { return SendMessageW(program.Control(ctl::cbRun), BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    Program::Click(program.Control(ctl::Dalej4));
    EXPECT_TRUE(program.Ended(30000));
  }

  test::ScratchMachine machine_;
  Settings settings_ = Settings::FromEnvironment();
  std::unique_ptr<test::TinyService> service_;
};

TEST_F(WizardProgram, InstallsKeepsItselfInBackupRepairsFromThereAndItsUninstallEntryRemovesIt) {
  const std::string exe = FromBuildMachine(VQ_WIZARD_EXE);
  {
    Program program("\"" + exe + "\"");
    ASSERT_TRUE(program.started());
    Install(program);
  }
  ASSERT_FALSE(HasFatalFailure());
  // The copy in Backup is this program, byte for byte.
  ASSERT_TRUE(machine_->FileExists(kBackupCopy));
  const std::string copy = ReadAll(kBackupCopy);
  EXPECT_FALSE(copy.empty());
  EXPECT_TRUE(copy == ReadAll(exe)) << "the Backup copy is not Vantiqo_Install.exe";

  // A repair from that copy: to the group page by itself, no taskbar button.
  {
    Program repair("\"" + std::string(kBackupCopy) + "\" /Repair");
    ASSERT_TRUE(repair.started());
    ASSERT_TRUE(test::Eventually([&] { return IsWindowVisible(repair.Control(ctl::Dalej3)) != FALSE; },
                                 std::chrono::seconds(60)));
    EXPECT_NE(repair.Window("Setup"), nullptr);
    EXPECT_EQ(repair.Window("EULA"), nullptr) << "a repair asks nothing";
    ASSERT_NE(repair.Window("Instalator", false), nullptr);
    EXPECT_TRUE(test::Eventually([&] { return repair.Window("Instalator") == nullptr; }))
        << "the taskbar button's window stays shown";
    Program::Click(repair.Control(ctl::Dalej3));
    HWND notice = repair.WaitForWindow("Aktualizacja");
    ASSERT_NE(notice, nullptr) << "no update notice at the end of a repair";
    Program::Click(Button(notice, "Zamknij"));
    EXPECT_TRUE(repair.Ended(30000)) << "a repair closes itself";
  }
  EXPECT_TRUE(machine_->FileExists(std::string(kInstallFolder) + "vantiqo.exe"));

  // The uninstall entry's command line asks, and "Yes" removes the installation.
  const auto command = machine_->ReadString(
      RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo",
      "UninstallString");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(*command, std::string(kBackupCopy) + " UNINSTALL");
  {
    Program uninstall(*command);
    ASSERT_TRUE(uninstall.started());
    HWND question = uninstall.WaitForWindow("Vantiqo");
    ASSERT_NE(question, nullptr);
    ASSERT_NE(Button(question, "Yes"), nullptr);
    Program::Click(Button(question, "Yes"));
    EXPECT_TRUE(uninstall.Ended(60000));
  }
  EXPECT_FALSE(machine_->FileExists(std::string(kInstallFolder) + "vantiqo.exe"));
  EXPECT_FALSE(machine_->KeyExists(RegRoot::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo"));
}

}  // namespace
}  // namespace vq
