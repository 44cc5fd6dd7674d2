// The measuring half of tests/bench/install_bench.
//   install_bench_tool measure PROGRAM [ARGS...]
//     runs the program and prints "user sys wall peak_kib" of it and its children.
//   install_bench_tool baseline DATA_DIR GROUP...
//     the floor of an installation of those groups: every entry of their data
//     archives inflated on one thread, and their index rows inserted into
//     Indeks with one prepared statement, one transaction per group; prints
//     "inflate_cpu insert_cpu archives inflated_bytes rows".
//   install_bench_tool logfloor RUN_LOG
//     what the run log's lines cost at least: every message of that run log
//     written again by a worker thread through the run log, each line handed
//     synchronously to this (the UI) thread, which opens, appends, flushes and
//     closes the file, back to back; prints "cpu lines".
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "downloader/index_rows.h"
#include "install/hand_off_queue.h"
#include "log/run_log.h"
#include "recording_ui.h"
#include "stores/settings_schema.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"
#include "temp_folder.h"

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int Measure(char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 70;
  if (pid == 0) {
    execv(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 70;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The programs an installation leaves running are not its children here:
  // they detach, and their time is not the installer's.
  std::printf("%.3f %.3f %.3f %ld\n", Seconds(usage.ru_utime), Seconds(usage.ru_stime), wall,
              usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// File names of the data set: ASCII letters, digits, "_" and "-" stay, other bytes become %XX.
std::string FileStem(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inflates every entry of the archive as the store build's floor does; the bytes inflated.
std::uint64_t InflateAll(const std::string& zip, std::vector<char>& buffer) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
  zip_t* za = src != nullptr ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  std::uint64_t total = 0;
  if (za != nullptr) {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
      buffer.resize(st.size);
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      if (f == nullptr) continue;
      const zip_int64_t got = zip_fread(f, buffer.data(), buffer.size());
      zip_fclose(f);
      if (got > 0) total += static_cast<std::uint64_t>(got);
    }
    zip_discard(za);
  } else if (src != nullptr) {
    zip_source_free(src);
  }
  zip_error_fini(&error);
  return total;
}

std::vector<std::vector<std::string>> IndexRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (std::string line : vq::SplitText(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields = vq::SplitText(line, ';');
    fields.resize(vq::kIndeksFields);
    rows.push_back(std::move(fields));
  }
  return rows;
}

int Baseline(const std::string& dataDir, const std::vector<std::string>& groups) {
  std::vector<std::string> archives;
  std::vector<std::vector<std::vector<std::string>>> indexRows;
  for (const auto& g : groups) {
    archives.push_back(ReadFile(dataDir + "/data/" + FileStem(g) + ".zip"));
    indexRows.push_back(IndexRows(ReadFile(dataDir + "/index/" + FileStem(g) + ".txt")));
  }

  std::vector<char> buffer;
  std::uint64_t inflated = 0;
  const double inflateStart = ProcessCpu();
  for (const auto& zip : archives) inflated += InflateAll(zip, buffer);
  const double inflateCpu = ProcessCpu() - inflateStart;

  const vq::test::TempFolder folder("vq-install-bench");
  vq::SqlConnection store = vq::SqlConnection::Open(folder.path() / "settings.db");
  vq::test::RecordingUserInterface ui;
  vq::CheckTables(store, ui);
  std::size_t rowCount = 0;
  const double insertStart = ProcessCpu();
  for (const auto& rows : indexRows) {
    vq::SqlTransaction transaction(store);
    vq::SqlStatement insert(
        store,
        "INSERT INTO Indeks (Lp, GRP, PLK, FN, TCK, ZIP, OD, DO, G1, G2, G3, G4, G5, G6, G7, "
        "LA, WK, DWK, CZ, DCZ, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10) VALUES (?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& row : rows) {
      for (int f = 0; f < vq::kIndeksFields; ++f) insert.BindText(f + 1, row[static_cast<std::size_t>(f)]);
      vq::ExecPrepared(insert);
      ++rowCount;
    }
    transaction.Commit();
  }
  const double insertCpu = ProcessCpu() - insertStart;
  store.Close();
  std::printf("%.3f %.3f %zu %llu %zu\n", inflateCpu, insertCpu, archives.size(),
              static_cast<unsigned long long>(inflated), rowCount);
  return 0;
}

// The hand-offs go through the queue the command-line installer uses.
class HandOffUi : public vq::test::RecordingUserInterface {
 public:
  void RunInUiThread(const std::function<void()>& work) override {
    queue_.Run(work, [] { return false; });
  }
  void Serve(const std::atomic<bool>& done) {
    while (!done.load()) {
      if (queue_.Drain() == 0) queue_.WaitForWork(std::chrono::milliseconds(50));
    }
  }

 private:
  vq::HandOffQueue queue_;
};

// A line of the run log: date, blank, time, blank, tabs, message (time texts may hold blanks).
std::string MessageOf(const std::string& line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return line;
  const std::size_t start = line.find_first_not_of('\t', tab);
  return start == std::string::npos ? std::string() : line.substr(start);
}

int LogFloor(const std::string& runLog) {
  std::vector<std::string> messages;
  {
    std::ifstream in(runLog, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      messages.push_back(MessageOf(line));
    }
  }
  const vq::test::TempFolder folder("vq-install-bench-log");
  // As deep below the folder as the installation's run log is.
  const std::filesystem::path file =
      folder.path() / "machine" / "drive_c" / "ProgramData" / "vantiqo" / "Log" / "Install_floor.xml";
  std::filesystem::create_directories(file.parent_path());
  vq::RunLogOptions options;
  options.hostFile = file;
  options.codePage = 65001;  // the messages are written back as they were read
  options.detailedLog = true;
  HandOffUi ui;
  vq::RunLog log(options, &ui);
  std::atomic<bool> done{false};
  const double start = ProcessCpu();
  std::thread worker([&] {
    for (const std::string& m : messages) log.WriteLogLine(m);
    ui.RunInUiThread([&] { done.store(true); });
  });
  ui.Serve(done);
  worker.join();
  const double cpu = ProcessCpu() - start;
  std::printf("%.3f %zu\n", cpu, messages.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "measure" && argc > 2) return Measure(argv + 2);
  if (mode == "baseline" && argc > 2)
    return Baseline(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "logfloor" && argc == 3) return LogFloor(argv[2]);
  std::fprintf(stderr,
               "usage: install_bench_tool measure PROGRAM [ARGS...] | baseline DATA_DIR GROUP... | "
               "logfloor RUN_LOG\n");
  return 64;
}
