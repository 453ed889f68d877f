#pragma once

#include <atomic>
#include <cstdint>

#include "ipc/Conditional.h"

namespace ipc {

// Calls a callback on a thread of its own, at once and then after every `period` milliseconds of
// sleep, until stopped.
class Timer {
  public:
    class Runnable {
      public:
        virtual ~Runnable() = default;
        virtual void run(Timer& timer) = 0;
    };

    // Starts the worker at once. The creator keeps `callback`, which must outlive the timer's run.
    // Throws MrxError<ipc::PlatformError> when the worker thread cannot be started.
    Timer(Runnable& callback, std::uint32_t periodMilliseconds);
    // Stops the timer when that has not been done.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Requests the end and returns when the worker has finished: within one period and at most one
    // more callback. Must not be called from the callback. Repeated calls return at once.
    void stop();

  private:
    class Worker;

    Conditional monitor_;
    bool stopped_ = false;
    std::atomic<bool> stopRequested_{false};
    std::uint32_t period_;
};

}  // namespace ipc
