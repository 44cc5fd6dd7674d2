#include <fstream>

#include "tiny_service.h"
#include "tiny_standin.h"

namespace vq::test {
namespace {

class InProcessService final : public TinyService {
 public:
  explicit InProcessService(std::unique_ptr<standin::StandinFixture> fixture)
      : fixture_(std::move(fixture)) {}
  std::string ServiceHost() const override { return fixture_->ServiceHost(); }
  int port() const override { return fixture_->port(); }
  void SetFaults(std::string_view rules) override { fixture_->SetFaults(rules); }
  std::vector<std::string> RecordLines() const override { return fixture_->RecordLines(); }
  void WriteDataFile(const std::string& name, const std::string& content) override {
    // Truncating replaces an earlier file of that name, and binary mode keeps the bytes as given.
    // The temporary stream closes at the end of the statement, before the call returns.
    std::ofstream(fixture_->dataDir() / name, std::ios::binary | std::ios::trunc) << content;
  }
  // Stopping lets every answer in progress finish, and be recorded, first.
  void Settle() override { fixture_->server().Stop(); }
  int RequestsInFlight() override { return fixture_->server().RequestsInFlight(); }

 private:
  std::unique_ptr<standin::StandinFixture> fixture_;
};

}  // namespace

std::unique_ptr<standin::StandinFixture> StartTinyStandin(Settings& settings) {
  standin::GeneratorOptions options = standin::PresetOptions("tiny");
  options.programBinary = VQ_STANDIN_PROGRAM;
  auto service = std::make_unique<standin::StandinFixture>(options, settings);
  // The host comes from the fixture, so it can be set only now; the constructor above still gets
  // the caller's old value.
  settings.serviceHost = service->ServiceHost();
  return service;
}

std::unique_ptr<TinyService> StartTinyService(Settings& settings) {
  return std::make_unique<InProcessService>(StartTinyStandin(settings));
}

std::unique_ptr<TinyService> StartTinyService() {
  return std::make_unique<InProcessService>(std::make_unique<standin::StandinFixture>());
}

}  // namespace vq::test
