// The group's index rows into Indeks: the downloader's replacement against a
// bare loop of one prepared insert in one transaction, in rows per second.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "downloader/index_rows.h"
#include "log/run_log.h"
#include "recording_ui.h"
#include "stores/settings_schema.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 20000;

// One store and one set of rows for a whole benchmark run, built before the timed loop. Every
// field has its own text, except that Lp counts from 1 and GRP names the group: the first row is
// "1", "Fundusze", "v0_2", "v0_3" and so on.
struct Fixture {
  Fixture() {
    store = vq::SqlConnection::Open(dir / "settings.db");
    vq::test::RecordingUserInterface ui;
    vq::CheckTables(store, ui);
    // Element 0 stands for the answer's leading line and is no index row; the bare loop therefore
    // starts at 1.
    rows.push_back({"DIGEST"});
    for (int r = 0; r < kRows; ++r) {
      vq::AnswerRow row;
      for (int f = 0; f < vq::kIndeksFields; ++f)
        row.push_back("v" + std::to_string(r) + "_" + std::to_string(f));
      row[0] = std::to_string(r + 1);
      row[1] = "Fundusze";
      rows.push_back(std::move(row));
    }
  }
  ~Fixture() { store.Close(); }
  void Clear() { vq::ExecSql(store, "DELETE FROM Indeks"); }

  vq::test::TempFolder folder{"vq-bench-idx"};
  fs::path dir = folder.path();
  vq::SqlConnection store;
  std::vector<vq::AnswerRow> rows;
};

// The floor to compare with: opening the transaction, preparing the statement and committing are
// timed along with the inserts, while emptying the table is not.
void BM_BarePreparedInsertLoop(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    state.PauseTiming();
    fx.Clear();
    state.ResumeTiming();
    vq::SqlTransaction transaction(fx.store);
    vq::SqlStatement insert(
        fx.store,
        "INSERT INTO Indeks (Lp, GRP, PLK, FN, TCK, ZIP, OD, DO, G1, G2, G3, G4, G5, G6, G7, LA, "
        "WK, DWK, CZ, DCZ, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t r = 1; r < fx.rows.size(); ++r) {
      // SQL parameters count from 1, fields from 0. The 30 columns must stay in the order of the
      // row's fields, as binding goes by position alone.
      for (int f = 0; f < vq::kIndeksFields; ++f)
        insert.BindText(f + 1, fx.rows[r][static_cast<std::size_t>(f)]);
      vq::ExecPrepared(insert);
    }
    transaction.Commit();
  }
  // kIsRate divides the total by the elapsed time: 10 iterations of 20000 rows in 2 seconds show
  // as 100000 rows per second.
  state.counters["rows_per_s"] = benchmark::Counter(double(kRows) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// Starts each iteration from an empty table and an empty summary, like the bare loop, so the two
// rates are comparable. The group name passed is the one the fixture puts in each row.
void BM_ReplaceGroupIndexRows(benchmark::State& state) {
  Fixture fx;
  vq::RunLogOptions options;
  options.hostFile = fx.dir / "run.xml";
  vq::RunLog log(options);
  std::vector<std::string> summary;
  for (auto _ : state) {
    state.PauseTiming();
    fx.Clear();
    summary.clear();
    state.ResumeTiming();
    vq::ReplaceGroupIndexRows(fx.store, "Fundusze", fx.rows, summary, log);
  }
  state.counters["rows_per_s"] = benchmark::Counter(double(kRows) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

}  // namespace

// Real time, not CPU time, drives both rates, so waiting for the disk counts too.
BENCHMARK(BM_BarePreparedInsertLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplaceGroupIndexRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
