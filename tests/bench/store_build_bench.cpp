// Store build from a data archive against a baseline that only inflates the
// same archive on one thread. Both report MB of store per second, so their
// ratio is the share of inflate speed the build keeps.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "data_archive_maker.h"
#include "downloader/store_builder.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Both sizes go into the generated archive, and kInstruments also into the store size the rates
// are based on, so a change here shifts the figures of both benchmarks together.
constexpr int kInstruments = 1000;
constexpr int kYears = 30;

// Builds the archive for a record size on first use and keeps it for the rest of the run. Adding
// an element to a std::map doesn't move the others, so a reference returned for size 4 stays valid
// after size 20 is added.
const std::string& Archive(int recordSize) {
  static std::map<int, std::string> archives;
  auto it = archives.find(recordSize);
  if (it == archives.end()) {
    const auto entries = vq::test::MakeInstrumentEntries(kInstruments, kYears, recordSize == 20 ? 5 : 1);
    it = archives.emplace(recordSize, vq::test::MakeZip(entries)).first;
  }
  return it->second;
}

// One folder for the whole run, removed at exit.
fs::path BenchFile() {
  static const vq::test::TempFolder folder("vq-bench");
  return folder / "data.db";
}

// Takes the number after a line's prefix: atof skips the blanks and stops at the unit, so "VmRSS:
// 2048 kB" gives 2.0. A field that is missing, or a status file that can't be opened, gives 0.
double RssMB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  const std::size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, len) == 0) kb = std::atof(line + len);
  std::fclose(f);
  return kb / 1024.0;
}

// Writing 5 to clear_refs makes Linux lower the peak (VmHWM) to the current resident size. Without
// it the peak would still hold that of an earlier benchmark in this process.
void ResetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Memory above what the process held before the runs (the archive included):
// compare with largest entry x threads + 64 MiB.
void ReportMemory(benchmark::State& state, double rssBefore) {
  state.counters["peak_extra_MB"] = RssMB("VmHWM:") - rssBefore;
}

void ReportCommon(benchmark::State& state, int recordSize) {
  const double storeBytes = static_cast<double>(vq::GroupStoreSize(recordSize, kInstruments));
  // kIsRate divides by the elapsed time. The numerator is the finished store's size in both
  // benchmarks, not the bytes inflated, which is what makes their rates comparable.
  state.counters["store_MB_per_s"] = benchmark::Counter(
      storeBytes / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["archive_MB"] = static_cast<double>(Archive(recordSize).size()) / 1e6;
}

void BM_InflateOnlyOneThread(benchmark::State& state) {
  const int recordSize = static_cast<int>(state.range(0));
  const std::string& zip = Archive(recordSize);
  std::vector<char> buffer;
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the cached string; libzip must not free them, as later passes
    // read them again.
    zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
      buffer.resize(st.size);
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      zip_fread(f, buffer.data(), buffer.size());
      zip_fclose(f);
      benchmark::DoNotOptimize(buffer.data());
    }
    zip_discard(za);
    zip_error_fini(&error);
  }
  ReportCommon(state, recordSize);
}

void BM_BuildGroupStore(benchmark::State& state) {
  const int recordSize = static_cast<int>(state.range(0));
  // Fetched before the memory readings, so that generating the archive counts neither as time nor
  // as extra memory.
  const std::string& zip = Archive(recordSize);
  const fs::path file = BenchFile();
  ResetPeakRss();
  const double rssBefore = RssMB("VmRSS:");
  vq::StoreBuildOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  auto header = std::make_unique<vq::GroupHeader>();
  for (auto _ : state) {
    *header = {};
    const bool ok = vq::BuildGroupStore(file, recordSize, std::as_bytes(std::span(zip.data(), zip.size())),
                                        *header, {}, options);
    if (!ok) state.SkipWithError("build failed");
    state.PauseTiming();
    fs::remove(file);  // each build starts from a fresh file, as a download does
    state.ResumeTiming();
  }
  ReportCommon(state, recordSize);
  ReportMemory(state, rssBefore);
}

}  // namespace

BENCHMARK(BM_InflateOnlyOneThread)
    ->Arg(4)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
// The arguments are record size and thread count. Wall time is used because the main thread's CPU
// time would leave out work done on other threads.
BENCHMARK(BM_BuildGroupStore)
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

BENCHMARK_MAIN();
