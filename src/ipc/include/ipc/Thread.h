#pragma once

#include <cstdint>

#include "ipc/Runnable.h"

namespace ipc {

using ThreadId = std::uint32_t;
constexpr ThreadId kNoThread = 0xFFFFFFFFu;

// Threads are known by their id only; a started thread ends by itself when its runnable returns and
// nobody needs to join it.
class Thread {
  public:
    // Runs `runnable` on a new thread and returns its id; kNoThread for a null runnable. With
    // `takeOwnership` the runnable is deleted after it ran (or at once when the start fails).
    // Exceptions of the runnable are logged and end the thread with exit code 1.
    // Throws MrxError<ipc::PlatformError> when the thread cannot be created.
    static ThreadId start(Runnable* runnable, bool takeOwnership);
    // Returns once the thread has ended; at once for an id that names no thread any more.
    static void join(ThreadId id);
    // The calling thread's id; never 0 and never kNoThread.
    static ThreadId currentId();
    // Suspends the calling thread for about `milliseconds`.
    static void sleep(std::uint32_t milliseconds);
};

}  // namespace ipc
