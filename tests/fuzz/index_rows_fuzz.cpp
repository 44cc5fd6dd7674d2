// The group index answer (the text inside the zipped answer): rows replaced
// in Indeks, the in-memory list AllFunds rebuilt from them, and the summary
// lines turned into the comparison table.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/settings.h"
#include "downloader/data_index.h"
#include "downloader/date_table.h"
#include "downloader/downloader_context.h"
#include "fuzz_support.h"
#include "log/run_log.h"
#include "net/cookie_store.h"
#include "net/service_session.h"
#include "platform/sandbox/sandbox_machine.h"
#include "stores/settings_store.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

using namespace vq;

namespace {

constexpr std::string_view kGroup = "Akcje";

RunLogOptions DetailedLogToNowhere() {
  RunLogOptions options;
  options.hostFile = "/dev/null";  // every line is still composed and written
  options.codePage = 1250;
  options.detailedLog = true;
  return options;
}

struct World {
  fuzz::ScratchFolder scratch;
  fuzz::DiscardingUserInterface ui;
  SandboxMachine machine{scratch.path() / "root"};
  CookieStore cookies;
  ServiceSession session{"127.0.0.1:9", ProxySettings{}, cookies};
  SqlConnection store;
  RunLog log{DetailedLogToNowhere()};
  std::unique_ptr<DownloaderContext> ctx;

  World() {
    if (!OpenSettingsStoreAt(scratch.path() / "settings.db", "settings.db", ui, store)) std::abort();
    store.Execute("PRAGMA synchronous = OFF");
    DownloaderSettings settings;
    settings.DataFolder = "C:\\ProgramData\\vantiqo\\";
    ctx = std::make_unique<DownloaderContext>(machine, nullptr, log, store, session, settings, ",");
    ctx->GroupNames = {"Waluty", std::string(kGroup)};
  }
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  DownloaderContext& ctx = *w.ctx;
  // Rows of other groups would pile up from one input to the next.
  ExecSql(w.store, "DELETE FROM Indeks");
  ctx.AllFunds.clear();

  std::vector<std::string> summary;
  const bool used = ApplyIndexAnswer(ctx, kGroup, fuzz::AsText(data, size), summary);
  VQ_FUZZ_CHECK(used || summary.empty());
  for (const FundEntry& f : ctx.AllFunds) VQ_FUZZ_CHECK(f.groupNumber == 1);

  DaneArray table;
  try {
    AddIndexSummary(summary, table);
  } catch (const std::invalid_argument&) {
    return 0;  // an impossible date ends the group's step, as documented
  }
  VQ_FUZZ_CHECK(table.Size() <= summary.size());
  return 0;
}
