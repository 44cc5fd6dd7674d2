/*
 * Gives each test a scratch machine, a local service started from the settings, and a session,
 * which Context() bundles for the code under test. Tests act through that context, then look at
 * the service's record, the log lines or the settings database. The database is opened at its
 * first use, so tests without it pay nothing.
 */
#pragma once
// A fresh machine, a stand-in service with the tiny data set, and a service
// context over them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "net/cookie_store.h"
#include "net/service_session.h"
#include "recording_ui.h"
#include "scratch_machine.h"
#include "service/service_context.h"
#include "stores/settings_store.h"
#include "stores/sql_connection.h"
#include "tiny_service.h"

namespace vq::test {

class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture() : settings_(Settings::Defaults()), service_(StartTinyService(settings_)) {
    session_ = std::make_unique<ServiceSession>(settings_.serviceHost, ProxySettings{}, cookies_);
  }

  ServiceContext Context() { return ServiceContext{*machine_, ui_, *session_, settings_, false}; }

  // The settings store of the machine's data folder, created and checked.
  SqlConnection& Store() {
    // Later calls return the connection already open. A failed open is recorded as a test failure,
    // but the connection is still returned.
    if (!store_.IsOpen()) {
      const std::string path = "C:\\ProgramData\\vantiqo\\Settings\\settings.db";
      std::filesystem::create_directories(machine_->HostPath(path).parent_path());
      EXPECT_TRUE(OpenSettingsStore(*machine_, ui_, path, store_));
    }
    return store_;
  }

  // Lines of the service's record for one endpoint ("register", "catalogue", ...).
  std::vector<std::string> Requests(const std::string& endpoint) const {
    std::vector<std::string> out;
    for (const auto& line : service_->RecordLines()) {
      // The closing quote is part of the search, so "file" does not also pick up "filelist".
      if (line.find("\"endpoint\":\"" + endpoint + "\"") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  void WriteDataFile(const std::string& name, const std::string& content) {
    service_->WriteDataFile(name, content);
  }

  std::string Query(const std::string& sql) {
    SqlStatement s(Store(), sql);
    std::string out;
    while (s.Step()) {
      // Columns are joined with "|" and each row ends in a newline: one row of 1 and 2 gives
      // "1|2\n", no rows an empty string.
      for (int i = 0; i < s.ColumnCount(); ++i) out += (i ? "|" : "") + s.ColumnText(i);
      out += "\n";
    }
    return out;
  }

  bool LogHas(const std::string& line) const {
    for (const auto& l : ui_.LogLines()) {
      if (l == line) return true;
    }
    return false;
  }

  ClosingFlagGuard closing_;
  ScratchMachine machine_;
  // Members are built in declaration order: settings_ must stay above service_, which is started
  // from it.
  Settings settings_;
  std::unique_ptr<TinyService> service_;
  CookieStore cookies_;
  std::unique_ptr<ServiceSession> session_;
  RecordingUserInterface ui_;
  SqlConnection store_;
};

}  // namespace vq::test
