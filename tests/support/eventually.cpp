/*
 * Tests the condition before looking at the clock, so even a zero limit checks it once, on the
 * calling thread.
 */
#include "eventually.h"

#include <thread>

namespace vq::test {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vq::test
