#pragma once
// Waiting for what another thread or process makes true, never unbounded:
// tests wait for a condition instead of sleeping for a time.
#include <chrono>
#include <functional>

namespace vq::test {

// Polls `condition` until it holds or `limit` has passed; says whether it held.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace vq::test
