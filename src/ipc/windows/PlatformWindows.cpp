#include <windows.h>

#include "Platform.h"
#include "HandleClosers.h"
#include "ipc/Util.h"

namespace ipc {
namespace platform {

Handle createMutex() { return CreateMutexA(nullptr, FALSE, nullptr); }

void acquireMutex(Handle mutex) { waitForSingleObject(mutex, kInfinite); }

bool releaseMutex(Handle mutex) { return ReleaseMutex(mutex) != FALSE; }

bool closeMutex(Handle mutex) { return CloseHandle(mutex) != FALSE; }

Handle createEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

bool setEvent(Handle event) { return SetEvent(event) != FALSE; }

void waitEvent(Handle event, std::uint32_t milliseconds) { waitForSingleObject(event, milliseconds); }

void closeEvent(Handle event) noexcept { closeHANDLE(event); }

std::uint32_t currentThreadId() { return GetCurrentThreadId(); }

void sleep(std::uint32_t milliseconds) { Sleep(milliseconds); }

void yield() { Sleep(0); }

}  // namespace platform
}  // namespace ipc
