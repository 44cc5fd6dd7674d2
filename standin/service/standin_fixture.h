#pragma once
// For tests of any module: a fresh data set in a temporary folder, served by
// an in-process stand-in service on a free loopback port.
//
//   vq::standin::StandinFixture service;             // tiny preset
//   settings.serviceHost = service.ServiceHost();    // "127.0.0.1:PORT"
//   service.SetFaults("catalogue fail 2\n");
//   ... run the client ...
//   auto lines = service.RecordLines();              // one JSON object per request
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"
#include "generator.h"
#include "server.h"

namespace vq::standin {

class StandinFixture {
 public:
  // Generates the data set and starts the service; throws on failure.
  explicit StandinFixture(const GeneratorOptions& options = PresetOptions("tiny"),
                          const Settings& settings = Settings::FromEnvironment(),
                          const LinkOptions& link = {});
  ~StandinFixture();  // stops the service and removes the temporary folder
  StandinFixture(const StandinFixture&) = delete;
  StandinFixture& operator=(const StandinFixture&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dataDir() const { return root_ / "data"; }
  std::filesystem::path recordFile() const { return root_ / "record.jsonl"; }
  std::filesystem::path faultFile() const { return root_ / "faults.txt"; }

  StandinServer& server() { return *server_; }
  int port() const { return server_->port(); }
  std::string ServiceHost() const { return server_->ServiceHost(); }
  std::string BaseUrl() const { return server_->BaseUrl(); }

  // Replaces the fault file; the next request reads it.
  void SetFaults(std::string_view rules) const;
  // The record file's lines, one JSON object per request served so far.
  std::vector<std::string> RecordLines() const;

 private:
  std::filesystem::path root_;
  std::unique_ptr<StandinServer> server_;
};

}  // namespace vq::standin
