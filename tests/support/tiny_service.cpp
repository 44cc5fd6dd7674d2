#include "tiny_service.h"

namespace vq::test {

std::unique_ptr<standin::StandinFixture> StartTinyService(Settings& settings) {
  standin::GeneratorOptions options = standin::PresetOptions("tiny");
  options.programBinary = VQ_STANDIN_PROGRAM;
  auto service = std::make_unique<standin::StandinFixture>(options, settings);
  settings.serviceHost = service->ServiceHost();
  return service;
}

}  // namespace vq::test
