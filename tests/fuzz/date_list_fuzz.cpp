// The date list of a group (the answer body after its digest line, in the
// ANSI code page) read into a comparison table that already holds the index
// and the local store's dates, then the diagnostic listing over it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "downloader/date_table.h"
#include "downloader/downloader_context.h"
#include "downloader/group_download.h"
#include "fuzz_support.h"
#include "log/run_log.h"
#include "net/cookie_store.h"
#include "net/service_session.h"
#include "platform/sandbox/sandbox_machine.h"
#include "stores/sql_connection.h"

using namespace vq;

namespace {

RunLogOptions DetailedLogToNowhere() {
  RunLogOptions options;
  options.hostFile = "/dev/null";  // every line is still composed and written
  options.codePage = 1250;
  options.detailedLog = true;
  return options;
}

struct World {
  fuzz::ScratchFolder scratch;
  SandboxMachine machine{scratch.path() / "root"};
  CookieStore cookies;
  ServiceSession session{"127.0.0.1:9", ProxySettings{}, cookies};
  SqlConnection store;  // the date list never reaches the store
  RunLog log{DetailedLogToNowhere()};
  std::unique_ptr<DownloaderContext> ctx;

  World() {
    DownloaderSettings settings;
    settings.DataFolder = "C:\\ProgramData\\vantiqo\\";
    ctx = std::make_unique<DownloaderContext>(machine, nullptr, log, store, session, settings, ",");
    FundEntry parent;
    parent.Lp = 1014;
    parent.PLK = "1014";
    parent.groupNumber = 0;
    ctx->AllFunds.push_back(parent);
    ctx->GroupNames = {"Akcje"};
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// What the index and the local store said before the date list arrives (the
// tiny data set's "Akcje": two instruments with data, one child).
DaneArray IndexedTable() {
  DaneArray table;
  DaneEntry& a = table.FindOrAppend(1013);
  a.ZIP = "dane/1013.dat";
  a.ServerFirst = 43466;
  a.ServerLast = 43830;
  a.LocalFirst = 43466;
  a.LocalLast = 43800;
  DaneEntry& b = table.FindOrAppend(1014);
  b.ZIP = "dane/1014.dat";
  b.ServerFirst = 43496;
  b.ServerLast = 43830;
  DaneEntry& c = table.FindOrAppend(1015);
  c.Parent = 1014;
  c.ServerFirst = 43496;
  c.ServerLast = 43830;
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  DaneArray table = IndexedTable();
  const std::size_t before = table.Size();
  DateListDates dates;
  try {
    dates = ReadDateList(*w.ctx, fuzz::AsText(data, size), table);
  } catch (const std::invalid_argument&) {
    return 0;  // an impossible date ends the group's step, as documented
  }
  VQ_FUZZ_CHECK(table.Size() >= before);
  for (const DaneEntry& e : table.Entries()) VQ_FUZZ_CHECK(table.Find(e.NRID) == &e);  // one entry per number
  const auto downloads = DiagnosticListing(*w.ctx, table, dates.listDateA);
  VQ_FUZZ_CHECK(downloads.size() <= 2 * table.Size());
  return 0;
}
