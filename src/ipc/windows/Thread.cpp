#include "ipc/Thread.h"

#include <windows.h>
#include <process.h>

#include <exception>
#include <memory>

#include "errors/HandleClosers.h"
#include "Platform.h"
#include "SystemFailure.h"
#include "errors/MrxError.h"
#include "ipc/Conditional.h"
#include "ipc/Error.h"
#include "ipc/Util.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ipc {

namespace {

// Lives on the starter's stack; the new thread copies it before the starter may return.
struct StartBlock {
    // Guards the handle field below and signals its changes in both directions.
    Conditional* handshake;
    Runnable* runnable;
    // Null until the starter publishes it, and null again once the new thread has taken its copy.
    HANDLE handle;
};

unsigned __stdcall ThreadFunction(void* parameter) {
    StartBlock copy{};
    const bool started = runLogged(MRX_SITE, [&] {
        StartBlock& shared = *static_cast<StartBlock*>(parameter);
        Mutex::Lock lock(*shared.handshake);
        while (!shared.handle) shared.handshake->wait(lock);
        copy = shared;
        shared.handle = nullptr;
        shared.handshake->notify(false);
    });
    if (!started) return 1;
    const unsigned exitCode = runLogged(MRX_SITE, [&] { copy.runnable->run(); }) ? 0 : 1;
    closeHANDLE(copy.handle);
    return exitCode;
}

}  // namespace

ThreadId Thread::start(Runnable* runnable, bool takeOwnership) {
    if (!runnable) return kNoThread;
    // Until release() below, the unique_ptr deletes the wrapper if the thread cannot be started.
    std::unique_ptr<Runnable> wrapper(takeOwnership ? new RunnableOwner(runnable) : nullptr);
    Conditional handshake;
    StartBlock block{&handshake, takeOwnership ? wrapper.get() : runnable, nullptr};
    unsigned id = 0;
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, ThreadFunction, &block, 0, &id);
    if (!handle) {
        logSystemFailure("_beginthreadex");
        IPC_THROW(PlatformError);
    }
    // From here on the thread deletes the wrapper itself.
    wrapper.release();
    Mutex::Lock lock(handshake);
    // The new thread may already be waiting for this value, since it can run before _beginthreadex
    // has returned the handle here.
    block.handle = reinterpret_cast<HANDLE>(handle);
    handshake.notify(false);
    while (block.handle) handshake.wait(lock);
    return id;
}

void Thread::join(ThreadId id) {
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread) {
        // Windows reports this error when no thread has the id any more, so the thread counts as
        // already joined.
        if (GetLastError() == ERROR_INVALID_PARAMETER) return;
        logSystemFailure("OpenThread");
        IPC_THROW(PlatformError);
    }
    std::unique_ptr<void, void (*)(void*)> closer(thread, closeHANDLE);
    for (;;) {
        DWORD exitCode = 0;
        if (!GetExitCodeThread(thread, &exitCode)) {
            logSystemFailure("GetExitCodeThread");
            IPC_THROW(PlatformError);
        }
        // Threads begun by start() exit with 0 or 1, so their exit codes cannot be confused with
        // STILL_ACTIVE, which is 259.
        if (exitCode != STILL_ACTIVE) break;
        try {
            // Waits in slices of 100 ms; a timeout is swallowed and the exit code is checked
            // again, while a PlatformError propagates and the closer still releases the handle.
            waitForSingleObject(thread, 100);
        } catch (const MrxError<TimeoutExpiredError>&) {
        }
    }
}

ThreadId Thread::currentId() { return GetCurrentThreadId(); }

void Thread::sleep(std::uint32_t milliseconds) { platform::sleep(milliseconds); }

}  // namespace ipc
