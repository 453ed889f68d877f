/*
 * Measures elapsed time on the steady clock, which changes to the system time do not move.
 */
#include "ipc/HighResolutionTimer.h"

#include <chrono>

namespace ipc {

namespace {

std::int64_t counterNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

HighResolutionTimer::HighResolutionTimer()
    : ticksPerMillisecond_(static_cast<double>(std::chrono::steady_clock::period::den) /
                           static_cast<double>(std::chrono::steady_clock::period::num) / 1000.0),
      start_(counterNow()) {}

std::uint64_t HighResolutionTimer::elapsed() const {
    // With nanosecond ticks there are 1,000,000 per millisecond, so 2,500,000 ticks give 2.5,
    // truncated to 2.
    return static_cast<std::uint64_t>(static_cast<double>(counterNow() - start_) / ticksPerMillisecond_);
}

}  // namespace ipc
