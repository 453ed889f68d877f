// Standard-library stand-ins for the Win32 primitives, for the host build: a recursive mutex, a
// manual-reset event and a small per-thread id.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "Platform.h"
#include "errors/MrxError.h"
#include "ipc/Conditional.h"
#include "ipc/Error.h"

namespace ipc {
namespace platform {

namespace {

// The event's state is set, guarded by mutex; the condition variable only wakes sleepers. Nothing
// clears set, so a wait begun after setEvent returns at once.
struct Event {
    std::mutex mutex;
    std::condition_variable signalled;
    bool set = false;
};

// Starts at 1 because 0 in ownThreadId means that no id is assigned yet.
std::atomic<std::uint32_t> nextThreadId{1};
thread_local std::uint32_t ownThreadId = 0;

}  // namespace

// Must run on a new thread before anything there asks for its id, or currentThreadId would draw a
// different one.
void assignCurrentThreadId(std::uint32_t id) { ownThreadId = id; }

std::uint32_t newThreadId() { return nextThreadId.fetch_add(1); }

Handle createMutex() { return new (std::nothrow) std::recursive_mutex; }

void acquireMutex(Handle mutex) {
    try {
        static_cast<std::recursive_mutex*>(mutex)->lock();
    } catch (const std::exception&) {
        IPC_THROW(PlatformError);
    }
}

bool releaseMutex(Handle mutex) {
    static_cast<std::recursive_mutex*>(mutex)->unlock();
    return true;
}

bool closeMutex(Handle mutex) {
    delete static_cast<std::recursive_mutex*>(mutex);
    return true;
}

Handle createEvent() { return new (std::nothrow) Event; }

bool setEvent(Handle handle) {
    Event& event = *static_cast<Event*>(handle);
    std::lock_guard<std::mutex> lock(event.mutex);
    event.set = true;
    // Notified under the mutex, so a woken waiter cannot return and close the event before
    // notify_all is done with it.
    event.signalled.notify_all();
    return true;
}

void waitEvent(Handle handle, std::uint32_t milliseconds) {
    Event& event = *static_cast<Event*>(handle);
    std::unique_lock<std::mutex> lock(event.mutex);
    // Passed on as a number, 0xFFFFFFFF milliseconds would time out after about 49.7 days.
    if (milliseconds == kInfinite) {
        event.signalled.wait(lock, [&] { return event.set; });
        return;
    }
    // The result is the predicate's final value, so an event set right at the deadline counts as
    // signalled; 0 milliseconds merely tests set.
    if (!event.signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return event.set; })) {
        IPC_THROW(TimeoutExpiredError);
    }
}

void closeEvent(Handle event) noexcept { delete static_cast<Event*>(event); }

std::uint32_t currentThreadId() {
    if (ownThreadId == 0) ownThreadId = newThreadId();
    return ownThreadId;
}

void sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void yield() { std::this_thread::yield(); }

}  // namespace platform
}  // namespace ipc
