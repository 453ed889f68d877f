// Threads of the host build: std::thread, detached, with a table of live ids for join.
#include "ipc/Thread.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Platform.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ipc {

namespace platform {
// Platform.h does not declare these, so they must match the definitions in PlatformPortable.cpp.
void assignCurrentThreadId(std::uint32_t id);
std::uint32_t newThreadId();
}  // namespace platform

namespace {

// An id is in the table from just before its thread starts until its runnable is done; mutex
// guards it.
struct LiveThreads {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<ThreadId> ids;
};

LiveThreads& liveThreads() {
    static LiveThreads* threads = new LiveThreads;  // outlives detached threads at process exit
    return *threads;
}

void ThreadFunction(ThreadId id, Runnable* runnable) {
    platform::assignCurrentThreadId(id);
    runLogged(MRX_SITE, [&] { runnable->run(); });
    LiveThreads& threads = liveThreads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    threads.ids.erase(id);
    threads.ended.notify_all();
}

}  // namespace

ThreadId Thread::start(Runnable* runnable, bool takeOwnership) {
    if (!runnable) return kNoThread;
    std::unique_ptr<Runnable> wrapper(takeOwnership ? new RunnableOwner(runnable) : nullptr);
    Runnable* target = takeOwnership ? wrapper.get() : runnable;
    const ThreadId id = platform::newThreadId();
    LiveThreads& threads = liveThreads();
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        // Entered before the start; a quick thread could otherwise erase its id first, and the
        // late insert would make join() wait forever.
        threads.ids.insert(id);
    }
    try {
        std::thread(ThreadFunction, id, target).detach();
    } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(threads.mutex);
        // wrapper still owns the runnable here and deletes it as the exception leaves.
        threads.ids.erase(id);
        IPC_THROW(PlatformError);
    }
    // The new thread's run() deletes the wrapper, perhaps already, so only the pointer is dropped
    // here.
    wrapper.release();
    return id;
}

// An id not in the table, such as kNoThread, returns at once; a thread that joins itself would
// wait forever.
void Thread::join(ThreadId id) {
    LiveThreads& threads = liveThreads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    threads.ended.wait(lock, [&] { return threads.ids.count(id) == 0; });
}

ThreadId Thread::currentId() { return platform::currentThreadId(); }

void Thread::sleep(std::uint32_t milliseconds) { platform::sleep(milliseconds); }

}  // namespace ipc
