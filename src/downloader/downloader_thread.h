#pragma once
// The downloader thread: one pass over the groups the user chose, each
// group's index, date list and data archive, then the finish hand-off.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/settings.h"
#include "downloader/downloader_context.h"

namespace vq {

class CookieStore;
class Machine;
class SqlConnection;
class UserInterface;

// Opens the thread's connection to DataFolder\Settings\settings.db with the
// key MD5Hex(store password), adding or removing the encryption as "Encrypt"
// (HKCU application key) asks, by exporting into a new file that replaces the
// old one. Busy time-out 5000 ms and the four PRAGMAs. Never throws; a store
// that cannot be read leaves `store` closed.
void OpenThreadStore(Machine& machine, const DownloaderSettings& settings, const Settings& appSettings,
                     SqlConnection& store, RunLog& log);

// TPobieracz ("the downloader"): one download pass, on its own thread.
class TPobieracz {
 public:
  TPobieracz(Machine& machine, UserInterface* ui, CookieStore& cookies, Settings appSettings);
  ~TPobieracz();  // waits for a started run
  TPobieracz(const TPobieracz&) = delete;
  TPobieracz& operator=(const TPobieracz&) = delete;

  // Properties, set before Start.
  DownloaderSettings properties;
  // Removes every ":" and "-" from the name, as the run log name must not hold them.
  void SetLogFileName(std::string_view name);
  // Runs on the UI thread (through the port) when Execute has returned.
  std::function<void()> OnTerminate;

  void Start();
  void Wait();
  // The whole run on the calling thread (Start runs it on the thread).
  void Execute();

 private:
  // Wczytaj_Grupy ("load the groups"): every group name of LstGrp into GroupNames.
  void Wczytaj_Grupy(DownloaderContext& ctx);
  // PobierzLstInw ("fetch the investment list"): PobierzDaneNew for each group with WL = 1.
  void PobierzLstInw(DownloaderContext& ctx);

  Machine& machine_;
  UserInterface* ui_;
  CookieStore& cookies_;
  Settings appSettings_;
  std::thread thread_;
  std::int64_t recheckInterval_ = kRecheckIntervalMs;
};

}  // namespace vq
