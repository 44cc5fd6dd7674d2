#pragma once
// Linux only: the in-process stand-in service on the tiny data set, for the
// tests that reach into its folder or server (see tiny_service.h for the
// service that Windows tests share).
#include <memory>

#include "common/settings.h"
#include "standin_fixture.h"

namespace vq::test {

// Starts the service with `settings` (cipher key, store password) and points
// settings.serviceHost at it.
std::unique_ptr<standin::StandinFixture> StartTinyStandin(Settings& settings);

}  // namespace vq::test
