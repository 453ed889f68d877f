#pragma once

#include <cstdint>

namespace ipc {

// An in-process mutex that the holding thread may take again. Held only through Lock scopes; locks of
// one thread must end in the reverse order of taking (a violation stops the process).
class Mutex {
  public:
    class Lock;
    class Unlock;

    static constexpr std::uint32_t kLockHeld = 0x87654321u;
    static constexpr std::uint32_t kMutexGone = 0x12345678u;

    // Throws MrxError<ipc::PlatformError> when the system mutex cannot be created.
    Mutex();
    // Never throws. When a lock is still held, that lock inherits the system mutex and closes it.
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

  private:
    static void* create();
    static void release(void* impl);
    static void destroy(void* impl);

    void* impl_;
    // The state word of the innermost Lock held, null when none; touched only by the holder.
    std::uint32_t* state_ = nullptr;
};

// Takes the mutex without time limit for its lifetime. Must end on the thread that built it.
class Mutex::Lock {
  public:
    // Throws MrxError<ipc::PlatformError> when the wait fails.
    explicit Lock(Mutex& mutex);
    // Never throws; release failures are logged.
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    Mutex& mutex() const noexcept { return mutex_; }
    // kLockHeld, or kMutexGone after the mutex was destroyed under this lock.
    std::uint32_t state() const noexcept { return state_; }

  private:
    friend class Mutex;
    friend class Unlock;

    Mutex& mutex_;
    void* impl_;
    std::uint32_t state_;
    std::uint32_t* previous_ = nullptr;
    std::uint32_t owner_;
};

// Gives up the innermost Lock of its thread for its lifetime and takes it back at its end.
class Mutex::Unlock {
  public:
    // Throws MrxError<ipc::PlatformError> when the release fails.
    explicit Unlock(Lock& lock);
    // Never throws; a failed re-acquisition is logged.
    ~Unlock();
    Unlock(const Unlock&) = delete;
    Unlock& operator=(const Unlock&) = delete;

  private:
    Lock& lock_;
};

}  // namespace ipc
