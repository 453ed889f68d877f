#include <windows.h>

#include "Platform.h"
#include "errors/HandleClosers.h"
#include "SystemFailure.h"
#include "ipc/Util.h"

namespace ipc {
namespace platform {

Handle createMutex() {
    Handle mutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (!mutex) logSystemFailure("CreateMutexA");
    return mutex;
}

void acquireMutex(Handle mutex) { waitForSingleObject(mutex, kInfinite); }

bool releaseMutex(Handle mutex) {
    if (ReleaseMutex(mutex)) return true;
    logSystemFailure("ReleaseMutex");
    return false;
}

bool closeMutex(Handle mutex) {
    if (CloseHandle(mutex)) return true;
    logSystemFailure("CloseHandle");
    return false;
}

Handle createEvent() {
    // TRUE asks for manual reset: once set, the event stays signalled for all waiters until it is
    // reset. FALSE makes it start unsignalled.
    Handle event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!event) logSystemFailure("CreateEventA");
    return event;
}

bool setEvent(Handle event) {
    if (SetEvent(event)) return true;
    logSystemFailure("SetEvent");
    return false;
}

// An expired time limit reaches the caller as TimeoutExpiredError, not as a return value.
void waitEvent(Handle event, std::uint32_t milliseconds) { waitForSingleObject(event, milliseconds); }

void closeEvent(Handle event) noexcept { closeHANDLE(event); }

std::uint32_t currentThreadId() { return GetCurrentThreadId(); }

void sleep(std::uint32_t milliseconds) { Sleep(milliseconds); }

void yield() { Sleep(0); }

}  // namespace platform
}  // namespace ipc
