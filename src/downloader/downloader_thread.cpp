#include "downloader/downloader_thread.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/case_fold.h"
#include "common/path_names.h"
#include "common/user_interface.h"
#include "crypto/digest.h"
#include "downloader/group_download.h"
#include "downloader/group_store.h"
#include "log/run_log.h"
#include "log/timed_section.h"
#include "net/service_session.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/path_inside.h"
#include "stores/group_rows.h"
#include "stores/sql_connection.h"
#include "stores/step_transaction.h"
#include "stores/store_operations.h"
#include "system/folders.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

std::string ReadEncryptValue(Machine& machine, const DownloaderSettings& settings, RunLog& log) {
  try {
    if (!machine.KeyExists(RegRoot::CurrentUser, kAppKey) &&
        !machine.CreateKey(RegRoot::CurrentUser, kAppKey))
      return "";
    return machine.ReadString(RegRoot::CurrentUser, kAppKey, "Encrypt").value_or("");
  } catch (const std::exception& e) {
    if (settings.DetailedLog) log.Failure(1201, e.what());
    return "";
  }
}

bool Readable(const fs::path& file, const std::optional<std::string>& key, SqlConnection& store) {
  try {
    SqlOpenOptions options;
    options.key = key;
    store = SqlConnection::Open(file, options);
    ListTables(store);
    return true;
  } catch (const std::exception&) {
    store.Close();
    return false;
  }
}

bool PlainHeader(const fs::path& file) {
  static constexpr char kPlain[] = "SQLite format 3";  // and its NUL: 16 bytes
  char head[sizeof kPlain] = {};
  std::ifstream in(file, std::ios::binary);
  return in.read(head, sizeof head) && std::equal(head, head + sizeof head, kPlain);
}

// Adding or removing page encryption in place does nothing, so the store is
// exported into a new file (keyed or plain) that then replaces it.
bool ExportStore(SqlConnection& store, const fs::path& file, const std::string& newKey) {
  fs::path fresh = file;
  fresh += ".export";
  std::error_code ec;
  fs::remove(fresh, ec);
  try {
    SqlStatement attach(store, "ATTACH DATABASE ?1 AS export KEY ?2");
    attach.BindText(1, Utf8HostPath(fresh)).BindText(2, newKey);
    attach.Run();
    {
      SqlStatement exportAll(store, "SELECT sqlcipher_export('export')");
      exportAll.Step();
    }
    store.Execute("DETACH DATABASE export");
  } catch (const std::exception&) {
    fs::remove(fresh, ec);
    return false;
  }
  store.Close();
  fs::rename(fresh, file, ec);
  if (ec) {
    fs::remove(fresh, ec);
    return false;
  }
  return true;
}

struct GroupRecord {
  std::string Name;
  std::string G3;
};

}  // namespace

void OpenThreadStore(Machine& machine, const DownloaderSettings& settings, const Settings& appSettings,
                     SqlConnection& store, RunLog& log) {
  try {
    const fs::path file = machine.HostPath(settings.DataFolder + "Settings\\settings.db");
    std::error_code ec;
    if (!fs::exists(file, ec)) std::ofstream(file, std::ios::binary).close();
    const std::string key = MD5Hex(appSettings.regStorePassword);
    // After a failed export the store is reopened as it was. A file that
    // begins with the plain header cannot be read with a key: the key's
    // derivation, tens of milliseconds, is spared.
    if (!PlainHeader(file) && Readable(file, key, store)) {
      if (ReadEncryptValue(machine, settings, log) != "1") {
        if (ExportStore(store, file, "")) Readable(file, std::nullopt, store);
        if (!store.IsOpen()) Readable(file, key, store);
      }
    } else if (Readable(file, std::nullopt, store)) {
      if (ReadEncryptValue(machine, settings, log) == "1") {
        if (ExportStore(store, file, key)) Readable(file, key, store);
        if (!store.IsOpen()) Readable(file, std::nullopt, store);
      }
    }
    if (!store.IsOpen()) return;
    store.SetBusyTimeout(5000);
    for (const char* pragma : {"PRAGMA count_changes=OFF;", "PRAGMA temp_store = MEMORY;",
                               "PRAGMA cache_size = 4000000;", "PRAGMA locking_mode=SHARED;"})
      ExecSql(store, pragma);
  } catch (const std::exception&) {
    // The run goes on; its statements fail quietly.
  }
}

TPobieracz::TPobieracz(Machine& machine, UserInterface* ui, CookieStore& cookies, Settings appSettings)
    : machine_(machine), ui_(ui), cookies_(cookies), appSettings_(std::move(appSettings)) {}

TPobieracz::~TPobieracz() { Wait(); }

void TPobieracz::SetLogFileName(std::string_view name) {
  properties.LogFileName = StripColonsAndDashes(name);
}

void TPobieracz::Start() {
  thread_ = std::thread([this] {
    Execute();
    if (OnTerminate) {
      if (ui_ != nullptr) {
        ui_->RunInUiThread(OnTerminate);
      } else {
        OnTerminate();
      }
    }
  });
}

void TPobieracz::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TPobieracz::Execute() {
  const RegionalFormats formats = machine_.UserRegionalFormats();
  RunLogOptions logOptions;
  try {
    logOptions.hostFile = machine_.HostPath(properties.DataFolder + properties.LogFileName);
  } catch (const std::exception&) {
    // Without a usable path every line is lost, as with a missing Log folder.
  }
  logOptions.codePage = machine_.AnsiCodePage();
  logOptions.longTimeFormat = formats.longTimeFormat;
  logOptions.detailedLog = properties.DetailedLog;
  logOptions.sectionLog = properties.SectionLog;
  RunLog log(logOptions);

  recheckInterval_ = kRecheckIntervalMs;
  TimedSection section(log, "<P>Thread " + std::to_string(kHeaderBytes));
  try {
    SqlConnection store;
    OpenThreadStore(machine_, properties, appSettings_, store, log);
    ServiceSession session(appSettings_.serviceHost, properties.proxy, cookies_);
    DownloaderContext ctx(machine_, ui_, log, store, session, properties, formats.decimalSeparator);
    Wczytaj_Grupy(ctx);
    try {
      if (properties.AutoUpdate) {
        PobierzLstInw(ctx);
      } else {
        log.Detail("Aktualizacja automatyczna wylaczona");
      }
    } catch (...) {
      recheckInterval_ = ctx.RecheckInterval;
      failedGroups_ = ctx.FailedGroups;
      log.Detail("Timer: " + std::to_string(recheckInterval_));
      throw;
    }
    recheckInterval_ = ctx.RecheckInterval;
    failedGroups_ = ctx.FailedGroups;
    log.Detail("Timer: " + std::to_string(recheckInterval_));
    store.Close();
    section.Close("</P>Thread ");
  } catch (const std::exception& e) {
    log.Failure(4932, e.what());
  }
}

void TPobieracz::Wczytaj_Grupy(DownloaderContext& ctx) {
  TimedSection section(ctx.log, "<P>Wczytaj_Grupy");
  try {
    ctx.GroupNames.clear();
    SqlStatement q(ctx.store, "SELECT Name FROM LstGrp order by NRID");
    while (q.Step()) ctx.GroupNames.push_back(q.ColumnText(0));
  } catch (const std::exception& e) {
    ctx.log.WriteLogLine(std::string("EXCEPT : ") + e.what());
  }
  section.Close("</P>Wczytaj_Grupy ");
}

void TPobieracz::PobierzLstInw(DownloaderContext& ctx) {
  TimedSection section(ctx.log, "<P>PobierzLstInw");
  std::vector<GroupRecord> groups;
  std::size_t visited = 0;
  try {
    const GroupRowsQuery chosen{
        "Select * From LstGrp Where (WL=1) order by Name", {"Name", "G3"}, ColumnMatch::IgnoreCase};
    ForEachGroupRow(ctx.store, chosen, [&](const std::vector<std::string>& v) {
      groups.push_back({v[0], v[1]});
    });
    ctx.log.Detail("Count of IndeksOfLst: " + std::to_string(static_cast<long>(groups.size()) - 1));
    for (; visited < groups.size(); ++visited) {
      const GroupRecord& g = groups[visited];
      ctx.log.Detail("* * * * * * * * Sprawdzam * * * * * * * * " + g.Name);
      const auto folder = GroupFolderPath(ctx.settings.DataFolder, g.Name);
      // Mandatory or chosen, a group whose folder would not be its own is never downloaded.
      const char* refusal = nullptr;
      if (!folder) {
        refusal = "Pomijam grupę o niedozwolonej nazwie : ";
      } else if (!ResolvesInside(ctx.machine, ctx.settings.DataFolder, *folder)) {
        refusal = "Pomijam grupę, której katalog prowadzi poza katalog Data : ";
      }
      if (refusal != nullptr) {
        ctx.log.WriteLogLine(refusal + g.Name);
        ctx.NotifyFinished(g.Name, false);
        ctx.FailedGroups.push_back(g.Name);
        continue;
      }
      ctx.madeGroupFolder.clear();
      if (!ctx.machine.FolderExists(*folder) && ctx.machine.CreateFolder(*folder))
        ctx.madeGroupFolder = *folder;
      {
        // A group's rows in every table are committed together once its
        // download is done: one commit per group, and a kill at any moment
        // leaves the settings store as it was before the group or after it.
        StepTransaction group(ctx.store, nullptr);
        PobierzDaneNew(ctx, g.G3, g.Name, true);
        // Only these columns change: the catalogue's values stay in the others
        // (G6 marks the mandatory groups).
        ExecSql(ctx.store, "UPDATE LstGrp SET NP = '0', NZ = '0', OnSRV = 1, G3 = ? WHERE Name = ?",
                {g.G3, g.Name});
      }
      ctx.log.Detail("Sprawdzone dane : " + g.Name);
    }
  } catch (const std::exception& e) {
    ctx.log.Failure(2293, e.what());
    // The group being checked and those after it never got their data.
    for (; visited < groups.size(); ++visited) ctx.FailedGroups.push_back(groups[visited].Name);
  }
  section.Close("</P>PobierzLstInw ");
}

}  // namespace vq
