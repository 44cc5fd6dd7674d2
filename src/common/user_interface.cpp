/*
 * Holds the process-wide closing flag in an atomic, so one thread can set it while others read it.
 */
#include "common/user_interface.h"

#include <atomic>

namespace vq {

namespace {
std::atomic<bool> gClosing{false};
}

bool ProgramClosing() { return gClosing.load(std::memory_order_acquire); }
void SetProgramClosing(bool closing) { gClosing.store(closing, std::memory_order_release); }

}  // namespace vq
