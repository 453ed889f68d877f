#pragma once

#include <cstdint>
#include <functional>

#include "ipc/Timer.h"
#include "progress/ChunkedProgress.h"

namespace progress {

// Milliseconds on a monotonic clock.
using Clock = std::function<std::uint64_t()>;

// The timer action of a running operation: lets its chunk advance with the time elapsed since the
// operation started, so the bar moves while the package reports nothing; reaching the nominal duration
// completes the chunk. Once its chunk is no longer the current one the action does nothing: it never
// stops its own timer (stopping waits for this very callback), the progress worker does.
class ProgressUpdaterRunnable : public ipc::Timer::Runnable {
  public:
    // Starts the stopwatch now. `chunks` and `clock` must outlive the action.
    ProgressUpdaterRunnable(ChunkedProgress& chunks, std::int32_t chunkId, const Clock& clock);

    void run(ipc::Timer& timer) override;
    // One step of the action; answers whether its chunk was still the current one.
    bool advance();
    std::int32_t chunkId() const noexcept { return chunkId_; }

  private:
    ChunkedProgress& chunks_;
    std::int32_t chunkId_;
    const Clock& clock_;
    std::uint64_t start_;
};

}  // namespace progress
