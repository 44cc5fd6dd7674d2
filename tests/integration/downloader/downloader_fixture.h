/*
 * Prepares what a downloader test needs: it makes the folders, opens the store and creates its
 * tables, opens the log and builds the context that ties them to the service session. Tests derive
 * from the class, call the downloader with ctx_, and look at the outcome through Count and Logged
 * or the members themselves.
 */
#pragma once
// A fresh machine with a settings store, a run log and the stand-in service,
// and the downloader context over them. The machine's processes are ended
// when a test ends, however it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "downloader/downloader_context.h"
#include "log/run_log.h"
#include "net/cookie_store.h"
#include "net/service_session.h"
#include "recording_ui.h"
#include "run_log_lines.h"
#include "scratch_machine.h"
#include "stores/settings_schema.h"
#include "stores/sql_connection.h"
#include "tiny_service.h"

namespace vq {

namespace fs = std::filesystem;

class DownloaderFixture : public ::testing::Test {
 protected:
  DownloaderFixture() : session_(service_->ServiceHost(), ProxySettings{}, cookies_) {
    fs::create_directories(machine_.HostPath(kDataFolder + std::string("Settings")));
    fs::create_directories(machine_.HostPath(kDataFolder + std::string("Log")));
    store_ = SqlConnection::Open(machine_.HostPath(kDataFolder + std::string("Settings\\settings.db")));
    CheckTables(store_, ui_);
    // The section depth outlives a single RunLog, and tests compare the leading tabs of log lines,
    // so it starts anew for each test.
    RunLog::ResetSectionDepthForTesting();
    RunLogOptions options;
    options.hostFile = machine_.HostPath(kDataFolder + std::string("Log\\Install.xml"));
    options.codePage = 65001;
    options.detailedLog = true;
    log_ = std::make_unique<RunLog>(options);
    DownloaderSettings settings;
    settings.DataFolder = kDataFolder;
    ctx_ = std::make_unique<DownloaderContext>(machine_, &ui_, *log_, store_, session_, settings, ",");
    ctx_->GroupNames = {"Akcje", "Fundusze"};
  }
  ~DownloaderFixture() override { store_.Close(); }

  int Count(const std::string& group) {
    SqlStatement q(store_, "SELECT count(*) FROM Indeks WHERE GRP = ?");
    q.BindText(1, group);
    // count(*) yields one row even for an unknown group, so the result is then 0.
    q.Step();
    return static_cast<int>(q.ColumnInt(0));
  }
  std::vector<std::string> LogMessages() { return test::RunLogMessages(log_->Options().hostFile); }
  bool Logged(std::string_view text) {
    for (const auto& l : LogMessages())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  static constexpr const char* kDataFolder = "C:\\ProgramData\\vantiqo\\";
  test::ClosingFlagGuard closing_;
  // Members are built in this order: service_ and cookies_ must precede session_, whose
  // constructor uses both. ctx_ comes last and is destroyed first, ahead of the objects it was
  // given.
  std::unique_ptr<test::TinyService> service_ = test::StartTinyService();
  test::ScratchMachine sandbox_{test::OwnProfile{}};
  test::ScratchMachine::Type& machine_ = sandbox_.get();
  CookieStore cookies_;
  ServiceSession session_;
  test::RecordingUserInterface ui_;
  SqlConnection store_;
  std::unique_ptr<RunLog> log_;
  std::unique_ptr<DownloaderContext> ctx_;
};

}  // namespace vq
