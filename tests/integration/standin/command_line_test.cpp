// The two programs as a user runs them: make a tiny data set, serve it, ask
// for the catalogue.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "dataset.h"
#include "net/answer_envelope.h"
#include "temp_folder.h"

// POSIX has the program declare this itself; it hands the test's environment on to the child.
extern char** environ;

namespace vq::standin {
namespace {

// A child process whose standard output is read line by line.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    // A failed pipe leaves pid_ at -1 and out_ null, so ReadLine() gives an empty string and
    // Wait() gives -1.
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    // The pointers lead into args, which lives until the constructor ends and so outlasts the
    // spawn. The list must end in a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or reading would not see the end of output
    // once the child exits.
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~Child() {
    // A child already waited for has pid_ at -1 and is skipped; one still running, such as the
    // service, is told to stop and then reaped.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
    if (out_) std::fclose(out_);
  }
  std::string ReadLine() {
    std::string line;
    int c;
    while (out_ && (c = std::fgetc(out_)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
  }
  int Wait() {
    int status = -1;
    // Clearing pid_ after reaping keeps the destructor from signalling a process number the system
    // may have given to another process.
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

TEST(StandinCommandLine, TinyDataSetServedToAPlainMultipartPost) {
  vq::test::TempFolder dir;
  const std::string data = (dir.path() / "data").string();
  Child maker({VQ_STANDIN_DATA_TOOL, "--preset", "tiny", "--out", data});
  EXPECT_NE(maker.ReadLine().find("7 groups"), std::string::npos);
  ASSERT_EQ(maker.Wait(), 0);

  Child service({VQ_STANDIN_SERVICE_TOOL, "--data", data, "--port", "0", "--record",
                 (dir.path() / "record.jsonl").string()});
  // Port 0 asks for a free port, and the service prints the one it got as its first line. Waiting
  // for that line also holds back the post until the service has announced itself.
  const int port = std::atoi(service.ReadLine().c_str());
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  const auto res = client.Post("/Mody/VQ/LstInwUTF.php", httplib::MultipartFormDataItems{{"c", "c", "", ""}});
  ASSERT_TRUE(res);
  EXPECT_TRUE(CheckAnswerDigest(CutAtEnd(res->body)));
  EXPECT_TRUE(SkipDigestLine(CutAtEnd(res->body)).starts_with("Lp;Name;"));
}

TEST(StandinCommandLine, WindowsProgramsAreCarriedOnRequest) {
  vq::test::TempFolder dir;
  std::filesystem::create_directories(dir.path() / "win");
  // The length is given because of the zero byte inside: 4 bytes up to and including it, then 16
  // of text. Without it the string would stop after 3 bytes.
  const std::string program("MZ\x90\0windows stand-in", 20);
  WriteWholeFile(dir.path() / "win" / "vantiqo-standin-program.exe", program);
  const std::string data = (dir.path() / "data").string();
  Child maker({VQ_STANDIN_DATA_TOOL, "--windows-programs", (dir.path() / "win").string(), "--out", data});
  EXPECT_NE(maker.ReadLine().find("(Windows programs)"), std::string::npos);
  ASSERT_EQ(maker.Wait(), 0);
  for (const char* name : {"vantiqo", "UpdGUI", "update"}) {
    const auto archive = ReadWholeFile(dir.path() / "data" / "programs" / (std::string(name) + ".zip"));
    ASSERT_TRUE(archive.has_value()) << name;
    // The one program file is carried in all three archives, each time under the archive's own
    // name.
    EXPECT_EQ(ReadArchiveEntry(*archive, std::string(name) + ".exe"), program) << name;
  }

  Child without({VQ_STANDIN_DATA_TOOL, "--windows-programs", (dir.path() / "missing").string(), "--out",
                 (dir.path() / "d2").string()});
  // A missing programs folder exits with 1, unlike the refused options of the next test, which
  // exit with 2.
  EXPECT_EQ(without.Wait(), 1);
}

TEST(StandinCommandLine, BadOptionsAreRefused) {
  vq::test::TempFolder dir;
  const std::vector<std::vector<std::string>> cases = {
      {VQ_STANDIN_SERVICE_TOOL},
      {VQ_STANDIN_SERVICE_TOOL, "--data", (dir.path() / "missing").string()},
      {VQ_STANDIN_SERVICE_TOOL, "--data", dir.path().string(), "--port", "x"},
      {VQ_STANDIN_DATA_TOOL, "--preset", "huge", "--out", (dir.path() / "d").string()},
      {VQ_STANDIN_DATA_TOOL, "--end-date", "2019-02-30", "--out", (dir.path() / "d").string()},
  };
  for (const auto& args : cases) {
    Child child(args);
    EXPECT_EQ(child.Wait(), 2) << args.back();
  }
}

}  // namespace
}  // namespace vq::standin
