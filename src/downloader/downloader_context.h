#pragma once
// What every step of the downloader thread works with: the machine, the UI
// port and its hand-offs, the run log, the thread's store connection, the
// service session, and the lists the steps share during a run.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/wizard_values.h"

namespace vq {

class Machine;
class RunLog;
class ServiceSession;
class SqlConnection;
class UserInterface;

// The thread's properties, set once before it starts.
struct DownloaderSettings {
  bool DetailedLog = true;
  bool SectionLog = true;
  bool Silent = false;
  bool AutoUpdate = true;
  ProxySettings proxy;
  std::string DataFolder;   // Windows path ending with "\"
  std::string LogFileName;  // "\Log\Install_....xml" (":" and "-" removed)
  std::string TempFolder;
};

// One index row as the downloader keeps it in memory.
struct FundEntry {
  std::string R1;
  std::string PLK;      // instrument file number
  std::int32_t Lp = 0;  // row number on the service; -1 once invalidated
  std::string G3;       // display name
  std::string GRP;      // group name
  std::int32_t G7 = 0;  // Lp of the parent row, 0 for none
  std::string G2;
  std::string R9;                 // first local quote date
  std::string R10;                // last local quote date
  std::int32_t groupNumber = -1;  // position in GroupNames; -1 once invalidated
};

// The interval a run reports for the next check of the groups ("Timer: ...",
// ms), unless a group that could not be fetched shortened it.
inline constexpr std::int64_t kRecheckIntervalMs = 7200000;

struct DownloaderContext {
  DownloaderContext(Machine& machine_, UserInterface* ui_, RunLog& log_, SqlConnection& store_,
                    const ServiceSession& session_, DownloaderSettings settings_,
                    std::string decimalSeparator_)
      : machine(machine_),
        ui(ui_),
        log(log_),
        store(store_),
        session(session_),
        settings(std::move(settings_)),
        decimalSeparator(std::move(decimalSeparator_)) {}

  Machine& machine;
  UserInterface* ui;  // null: no hand-offs at all
  RunLog& log;
  SqlConnection& store;
  const ServiceSession& session;
  DownloaderSettings settings;
  std::string decimalSeparator = ",";

  std::vector<std::string> GroupNames;  // LstGrp names in NRID order
  std::vector<FundEntry> AllFunds;      // index rows of every group read so far
  std::int64_t RecheckInterval = kRecheckIntervalMs;
  // The data archive of the group being merged; its memory stays for the next
  // group, so the largest archive's pages are faulted in once per run.
  std::string archiveBuffer;
  // The group folder this pass made for the group being checked, empty when
  // it was there already: an empty folder made moments ago needs no clearing.
  std::string madeGroupFolder;

  // Synchronous hand-offs into the UI thread; none when Silent, none once the
  // program is closing.
  void NotifyStatus(std::string_view group, std::string_view status);
  void NotifyFinished(std::string_view group, bool outcome);
  void NotifyProgressMax(std::int64_t size);
  // Only a count that moves the bar by a thousandth of the announced size
  // (or reaches it) is handed off; without a size every new count is.
  void NotifyProgress(std::int64_t count);
  bool HandOffsOn() const;

  // The groups whose data did not arrive in this pass, in their order.
  std::vector<std::string> FailedGroups;

  // DataFolder + "Data\" + the group's folder name (GroupFolderPath) + "\";
  // throws for a name that cannot be a folder.
  std::string GroupFolder(std::string_view group) const;

 private:
  std::int64_t progressMax_ = 0;
  std::int64_t shownStep_ = -1;  // thousandths of progressMax_ last handed off
};

}  // namespace vq
