/*
 * Measures elapsed time in whole milliseconds: construction stores the tick rate and a start tick,
 * and elapsed() subtracts that start from a fresh counter reading. A failing counter call is
 * logged and then thrown as PlatformError, from the constructor as well as from elapsed().
 */
#include "ipc/HighResolutionTimer.h"

#include <windows.h>

#include "Platform.h"
#include "SystemFailure.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"

namespace ipc {

namespace {

std::int64_t counterNow() {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) {
        logSystemFailure("QueryPerformanceCounter");
        IPC_THROW(PlatformError);
    }
    return value.QuadPart;
}

double ticksPerMillisecond() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) {
        logSystemFailure("QueryPerformanceFrequency");
        IPC_THROW(PlatformError);
    }
    return static_cast<double>(frequency.QuadPart) / 1000.0;
}

}  // namespace

HighResolutionTimer::HighResolutionTimer()
    : ticksPerMillisecond_(ticksPerMillisecond()), start_(counterNow()) {}

std::uint64_t HighResolutionTimer::elapsed() const {
    const std::int64_t ticks = counterNow() - start_;
    // The final cast drops the fraction: at 10,000,000 ticks per second the rate is 10,000 per
    // millisecond, so 25,999 ticks give 2.
    return static_cast<std::uint64_t>(static_cast<double>(ticks) / ticksPerMillisecond_);
}

}  // namespace ipc
