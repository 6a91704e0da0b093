#include "platform/ProgramEnd.h"

#include <atomic>

namespace zz {

namespace {
// Lock-free, so that a signal handler may set it.
std::atomic<bool> s_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
} // namespace

void setProgramEnding(bool ending) noexcept { s_ending.store(ending, std::memory_order_relaxed); }

bool programEnding() noexcept { return s_ending.load(std::memory_order_relaxed); }

} // namespace zz
