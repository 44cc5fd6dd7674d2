/*
 * Builds a data set in a temporary folder of its own and runs an in-process service on it, which
 * tests steer and observe through two plain files. Faults go in by rewriting the fault file, and
 * requests come out by reading the record file.
 */
#include "standin_fixture.h"

#include <stdlib.h>

#include <stdexcept>

#include "dataset.h"

namespace vq::standin {

namespace fs = std::filesystem;

StandinFixture::StandinFixture(const GeneratorOptions& options, const Settings& settings,
                               const LinkOptions& link) {
  std::string pattern = (fs::temp_directory_path() / "vq-standin-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  try {
    GenerateDataset(dataDir(), options);
    WriteWholeFile(faultFile(), "");
    ServerOptions serverOptions;
    serverOptions.dataDir = dataDir();
    serverOptions.recordFile = recordFile();
    serverOptions.faultFile = faultFile();
    serverOptions.settings = settings;
    serverOptions.link = link;
    server_ = std::make_unique<StandinServer>(serverOptions);
    server_->Start();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the service and folder are cleaned up
    // here, in the destructor's order: the service first, since it works on files in that folder.
    server_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
    throw;
  }
}

StandinFixture::~StandinFixture() {
  server_.reset();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void StandinFixture::SetFaults(std::string_view rules) const { WriteWholeFile(faultFile(), rules); }

std::vector<std::string> StandinFixture::RecordLines() const {
  return ReadLines(recordFile()).value_or(std::vector<std::string>{});
}

}  // namespace vq::standin
