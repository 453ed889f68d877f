#pragma once

#include <cstdint>

namespace ipc {

// A stopwatch on the performance counter, started at construction.
class HighResolutionTimer {
  public:
    // Throws MrxError<ipc::PlatformError> when the counter cannot be read.
    HighResolutionTimer();
    // Whole milliseconds since construction.
    std::uint64_t elapsed() const;

  private:
    double ticksPerMillisecond_;
    std::int64_t start_;
};

}  // namespace ipc
