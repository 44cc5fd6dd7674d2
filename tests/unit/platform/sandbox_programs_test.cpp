#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_machine.h"

namespace vq {
namespace {

// Ends in a backslash so that a file name can be appended directly. The launch log shows the same
// folder without it.
constexpr const char* kDir = "C:\\Program Files\\Ostrel\\vantiqo\\";

// A log that cannot be opened gives an empty vector, because the first getline fails. Callers
// therefore assert on the size before they index.
std::vector<std::string> LaunchLines(SandboxMachine& m) {
  std::ifstream in(m.LaunchLogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Programs, StartedProgramShowsItsWindowsAndClosesOnRequest) {
  test::TempMachine m;
  m.InstallStandin(std::string(kDir) + "UpdGUI.exe");
  ASSERT_TRUE(m->ShellOpen(std::string(kDir) + "UpdGUI.exe", " SLEEP_OFF", kDir));
  // The class is asked for in lower case here and in mixed case below, so both lookups pass only
  // if case is ignored.
  ASSERT_TRUE(test::Eventually([&] { return m->FindWindowByClass("taktualizatorzv").has_value(); }));
  const auto proc = m->FindProcess("updgui.EXE");
  ASSERT_TRUE(proc.has_value());
  EXPECT_EQ(proc->exeWinPath, std::string(kDir) + "UpdGUI.exe");
  const auto window = m->FindWindowByClass("TAktualizator");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->pid, proc->pid);

  EXPECT_TRUE(m->RequestWindowClose(*window, std::chrono::milliseconds(5000)));
  // Closing the window and the end of its process are separate events, so the process may need a
  // moment longer to disappear.
  EXPECT_TRUE(test::Eventually([&] { return !m->FindProcess("UpdGUI.exe").has_value(); }));
  EXPECT_TRUE(m->Windows().empty());
  const auto lines = LaunchLines(m.get());
  ASSERT_EQ(lines.size(), 1u);
  // Only the fields before the last tab are compared, since the last one tells how the start went.
  // The blank before SLEEP_OFF must survive into the log.
  EXPECT_EQ(
      lines[0].substr(0, lines[0].rfind('\t')),
      "open\tC:\\Program Files\\Ostrel\\vantiqo\\UpdGUI.exe\t SLEEP_OFF\tC:\\Program Files\\Ostrel\\vantiqo");
}

TEST(Programs, CommandLineInstallsTheServiceWhichStartsAndStops) {
  test::TempMachine m;
  m.InstallStandin(std::string(kDir) + "vqSVC.exe");
  // The command below names vqSVC without folder or extension, so it can only be found through the
  // current directory. The log line checked at the end records that directory too.
  ASSERT_TRUE(m->ChangeDirectory(kDir));
  ASSERT_TRUE(m->RunCommandLine("cmd.exe /c vqSVC /install /silent"));
  // The launched program registers the service itself, some time after RunCommandLine has
  // returned.
  ASSERT_TRUE(test::Eventually([&] { return m->FindService("VQUPD_SVC").has_value(); }));
  auto service = m->FindService("vqUpd_SVC");
  // Lookup ignores case, but the record keeps the spelling used at registration.
  EXPECT_EQ(service->name, "vQUpd_SVC");
  EXPECT_EQ(service->displayName, "vantiqo Updater Service");
  EXPECT_EQ(service->state, ServiceState::Stopped);
  EXPECT_FALSE(m->StopService("vQUpd_SVC"));  // not active

  ASSERT_TRUE(m->LaunchService("vQUpd_SVC"));
  // No polling here: LaunchService may return only once the service counts as running.
  EXPECT_EQ(m->FindService("vQUpd_SVC")->state, ServiceState::Running);
  EXPECT_TRUE(m->FindProcess("vqsvc.exe").has_value());
  EXPECT_FALSE(m->LaunchService("vQUpd_SVC"));  // already running
  // The running image is in use.
  EXPECT_FALSE(m->RemoveFile(std::string(kDir) + "vqSVC.exe"));

  EXPECT_TRUE(m->StopService("vqupd_svc"));
  EXPECT_EQ(m->FindService("vQUpd_SVC")->state, ServiceState::Stopped);
  EXPECT_FALSE(m->FindProcess("vqSVC.exe").has_value());
  EXPECT_TRUE(m->DeleteService("vQUpd_SVC"));
  EXPECT_TRUE(m->Services().empty());
  // The same call failed while the service ran. It succeeds now because StopService ended the
  // process that held the image.
  EXPECT_TRUE(m->RemoveFile(std::string(kDir) + "vqSVC.exe"));

  const auto lines = LaunchLines(m.get());
  ASSERT_GE(lines.size(), 1u);
  // The command line is split after the program name, so the arguments start without a blank,
  // unlike those passed to ShellOpen.
  EXPECT_EQ(lines[0].substr(0, lines[0].rfind('\t')),
            "run\tcmd.exe\t/c vqSVC /install /silent\tC:\\Program Files\\Ostrel\\vantiqo");
}

TEST(Programs, ProcessesOutsideTheMachineAreNeverReached) {
  test::TempMachine m;
  // Both pids exist on the host, the first being this test itself. NotFound shows that the machine
  // looks the pid up among its own processes before it signals anything.
  EXPECT_EQ(m->KillProcess(static_cast<std::uint32_t>(getpid())), KillResult::NotFound);
  EXPECT_EQ(m->KillProcess(1), KillResult::NotFound);
  for (const auto& p : m->Processes()) EXPECT_NE(p.pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_FALSE(m->FindProcess("platform_tests").has_value());
}

TEST(Programs, KillEndsAProcessOfTheMachine) {
  test::TempMachine m;
  m.InstallStandin("C:\\Apps\\vantiqo.exe");
  ASSERT_TRUE(m->RunCommandLine("C:\\Apps\\vantiqo.exe"));
  ASSERT_TRUE(test::Eventually([&] { return m->FindWindowByClass("TZELVAROGL").has_value(); }));
  const auto proc = m->FindProcess("VANTIQO.exe");
  ASSERT_TRUE(proc.has_value());
  EXPECT_EQ(m->KillProcess(proc->pid), KillResult::Ended);
  // Checked without waiting, so KillProcess must not report Ended before the process and its
  // window are gone.
  EXPECT_FALSE(m->FindProcess("vantiqo.exe").has_value());
  EXPECT_FALSE(m->FindWindowByClass("TZELVAROGL").has_value());
  EXPECT_FALSE(m->RunCommandLine("C:\\Apps\\missing.exe"));
  EXPECT_FALSE(m->ShellOpen("C:\\Apps\\missing.exe", "", ""));
}

// A started program leads its own session and writes to its log; once it
// ended nothing of it stays behind (no zombie), and a file that cannot be
// executed starts nothing.
TEST(Programs, StartedProgramsAreDetachedAndLeaveNoZombie) {
  test::TempMachine m;
  m.InstallStandin("C:\\Apps\\vantiqo.exe");
  ASSERT_TRUE(m->RunCommandLine("C:\\Apps\\vantiqo.exe"));
  ASSERT_TRUE(test::Eventually([&] { return m->FindWindowByClass("TZELVAROGL").has_value(); }));
  const auto proc = m->FindProcess("vantiqo.exe");
  ASSERT_TRUE(proc.has_value());
  const auto pid = static_cast<pid_t>(proc->pid);
  // A session leader's session id equals its own pid.
  EXPECT_EQ(getsid(pid), pid);
  EXPECT_EQ(m->KillProcess(proc->pid), KillResult::Ended);
  const std::string entry = "/proc/" + std::to_string(pid);
  // A dead process keeps its /proc entry until its parent has reaped it, so the entry vanishes
  // only if someone collects the exit status.
  EXPECT_TRUE(test::Eventually([&] { return !std::filesystem::exists(entry); })) << "a zombie stayed";

  const auto text = m->HostPath("C:\\Apps\\notes.exe");
  std::ofstream(text) << "not a program\n";
  // With the execute bit set, the start has to fail on the content of the file and not on its
  // permissions.
  ASSERT_EQ(chmod(text.c_str(), 0755), 0);
  EXPECT_FALSE(m->RunCommandLine("C:\\Apps\\notes.exe"));
  const auto lines = LaunchLines(m.get());
  ASSERT_FALSE(lines.empty());
  // A failed start is logged as well, with "-" as its last field.
  EXPECT_EQ(lines.back().substr(lines.back().rfind('\t') + 1), "-");
}

}  // namespace
}  // namespace vq
