#pragma once
// The stand-in service on the tiny data set, its program-file archives made
// from the stand-in program, so that the installed programs run.
#include <memory>

#include "common/settings.h"
#include "standin_fixture.h"

namespace vq::test {

// Starts the service with `settings` (cipher key, store password) and points
// settings.serviceHost at it.
std::unique_ptr<standin::StandinFixture> StartTinyService(Settings& settings);

}  // namespace vq::test
