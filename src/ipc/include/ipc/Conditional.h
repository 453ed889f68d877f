#pragma once

#include <cstdint>
#include <memory>

#include "ipc/Mutex.h"

namespace ipc {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// A mutex with a condition: waiters are woken first in, first out. Wait in a loop that tests its own
// predicate again after each wake-up.
class Conditional : public Mutex {
  public:
    class Impl;

    Conditional();
    ~Conditional();

    // `lock` must hold this conditional. Releases it while waiting and holds it again on return, also
    // when throwing: MrxError<ipc::TimeoutExpiredError> when `milliseconds` run out,
    // MrxError<ipc::PlatformError> when a system call fails.
    void wait(Mutex::Lock& lock, std::uint32_t milliseconds = kInfinite);
    // Wakes the longest waiter, or every waiter when `all`. Callable with or without the lock.
    void notify(bool all = false);

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ipc
