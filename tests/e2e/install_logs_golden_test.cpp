// A whole CLI installation on the tiny data set: its terminal output (with the
// on-screen log) and its run log, times masked, must match the recorded copy.
// VQ_UPDATE_GOLDEN=1 rewrites the copy from this build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/machine.h"
#include "temp_machine.h"
#include "tiny_standin.h"

namespace vq::test {
namespace {

const char* kLogFolder = "C:\\ProgramData\\vantiqo\\Log";

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Dates, clock times, elapsed milliseconds, the service port, the machine's
// folder and the program files' digests change from run to run; all else
// must not.
std::string Masked(std::string text, const std::string& machineRoot, const std::string& serviceHost) {
  const auto replaceAll = [&text](const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replaceAll(machineRoot, "<machine>");
  // The program files are the stand-in program, whose digest changes with
  // every build of it.
  static const std::regex digest("[0-9A-F]{32}");
  std::istringstream lines(text);
  std::string masked;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Insert into FileVer") != std::string::npos)
      line = std::regex_replace(line, digest, "<md5>");
    masked += line + "\n";
  }
  text = std::move(masked);
  replaceAll(serviceHost, "<service>");
  static const std::regex patterns[] = {
      std::regex(R"(\d{4}-\d{2}-\d{2})"),               // ISO dates
      std::regex(R"(Install_\d{8}_\d{5,6}( [AP]M)?)"),  // the run log's name
      std::regex(R"(\d{1,2}:\d{2}:\d{2}( [AP]M)?)"),
      std::regex(R"(\d+ms)"),
  };
  static const char* const masks[] = {"<date>", "Install_<stamp>", "<time>", "<n>ms"};
  for (std::size_t i = 0; i < std::size(patterns); ++i)
    text = std::regex_replace(text, patterns[i], masks[i]);
  return text;
}

TEST(InstallLogsGolden, TerminalAndRunLogMatchTheRecordedRun) {
  // The machine's regional formats come from the host locale: pin it.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  Settings settings = Settings::Defaults();
  const auto service = StartTinyStandin(settings);
  TempMachine machine;

  const std::string command = std::string("'") + VQ_INSTALL_CLI + "' --machine '" + machine->Root().string() +
                              "' --service-host " + service->ServiceHost() +
                              " --email jan@example.com --accept-licence --region Europe"
                              " --groups Akcje,PL_Fund_01 --verbose </dev/null 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int raw = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;

  std::string logs = "== terminal\n" + output;
  std::vector<std::string> names;
  for (const FolderEntry& e : machine->ListFolder(kLogFolder)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    logs += "== " + name + "\n" + ReadHostFile(machine->HostPath(std::string(kLogFolder) + "\\" + name));
  }
  const std::string masked = Masked(logs, machine->Root().string(), service->ServiceHost());

  const std::filesystem::path golden = VQ_GOLDEN_DIR "/tiny_install_logs.txt";
  if (const char* update = std::getenv("VQ_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << masked;
    GTEST_SKIP() << "rewrote " << golden;
  }
  const std::string expected = ReadHostFile(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  // The first differing line says more than two pages of text.
  std::istringstream got(masked), want(expected);
  std::string gotLine, wantLine;
  for (int line = 1; std::getline(want, wantLine); ++line) {
    ASSERT_TRUE(std::getline(got, gotLine)) << "the run's logs end before line " << line << " of " << golden;
    ASSERT_EQ(gotLine, wantLine) << "line " << line << " of " << golden;
  }
  EXPECT_FALSE(std::getline(got, gotLine)) << "the run's logs go on past " << golden << ": " << gotLine;
}

}  // namespace
}  // namespace vq::test
