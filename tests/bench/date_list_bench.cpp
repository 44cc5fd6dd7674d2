// A group's date list read into its comparison table through ReadDateList, in
// lines per second. The table already holds the group's index rows, as in a
// group step, so every line looks up an existing instrument; the sizes show
// how the cost of one line grows with the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "downloader/date_table.h"
#include "downloader/downloader_context.h"
#include "downloader/group_download.h"
#include "log/run_log.h"
#include "net/cookie_store.h"
#include "net/service_session.h"
#include "platform/sandbox/sandbox_machine.h"
#include "stores/sql_connection.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Instrument numbers in the order the service lists them: shuffled, so a
// look-up cannot profit from the table's own order.
std::vector<std::int32_t> Numbers(int count) {
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(1001 + i);
  std::mt19937 random(7);
  std::shuffle(numbers.begin(), numbers.end(), random);
  return numbers;
}

std::string DateListText(const std::vector<std::int32_t>& numbers) {
  std::string text = "2019-12-31\r\n31.12.2019\r\n";
  for (const std::int32_t n : numbers) text += std::to_string(n) + ".dat;2019-12-30;2015-01-02;\r\n";
  return text;
}

struct Fixture {
  Fixture() : machine(folder / "machine"), session("127.0.0.1:1", vq::ProxySettings{}, cookies) {
    vq::RunLogOptions options;
    options.hostFile = dir / "run.xml";
    log = std::make_unique<vq::RunLog>(options);
    ctx = std::make_unique<vq::DownloaderContext>(machine, nullptr, *log, store, session,
                                                  vq::DownloaderSettings{}, ",");
  }
  ~Fixture() { ctx.reset(); }

  vq::test::TempFolder folder{"vq-bench-dates"};
  fs::path dir = folder.path();
  vq::SandboxMachine machine;
  vq::CookieStore cookies;
  vq::ServiceSession session;
  vq::SqlConnection store;
  std::unique_ptr<vq::RunLog> log;
  std::unique_ptr<vq::DownloaderContext> ctx;
};

void BM_ReadDateList(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Fixture fx;
  const std::vector<std::int32_t> numbers = Numbers(lines);
  const std::string text = DateListText(numbers);
  vq::DaneArray indexed;
  for (int i = 0; i < lines; ++i) indexed.FindOrAppend(1001 + i);
  for (auto _ : state) {
    state.PauseTiming();
    vq::DaneArray table = indexed;
    state.ResumeTiming();
    const vq::DateListDates dates = vq::ReadDateList(*fx.ctx, text, table);
    benchmark::DoNotOptimize(dates);
    if (table.Size() != static_cast<std::size_t>(lines)) state.SkipWithError("the table grew");
  }
  state.counters["lines_per_s"] = benchmark::Counter(double(lines) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ReadDateList)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
