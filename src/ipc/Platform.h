#pragma once

// The few primitives the platform-neutral ipc classes are built on. One implementation per build:
// windows/ (Win32 mutexes and events) and portable/ (the C++ standard library, for the host build).
// Creation and release report failure through their results so that the callers throw under their own
// names; waits throw themselves.

#include <cstdint>

#include "errors/SourceLocation.h"
#include "ipc/Assert.h"

namespace ipc {
namespace platform {

using Handle = void*;

// A recursive mutex, not held; null on failure.
Handle createMutex();
// Takes the mutex without time limit; throws MrxError<ipc::PlatformError> on failure.
void acquireMutex(Handle mutex);
bool releaseMutex(Handle mutex);
bool closeMutex(Handle mutex);

// A manual-reset event, not signalled; null on failure.
Handle createEvent();
bool setEvent(Handle event);
// Throws MrxError<ipc::TimeoutExpiredError> or MrxError<ipc::PlatformError>.
void waitEvent(Handle event, std::uint32_t milliseconds);
// Logs a failure.
void closeEvent(Handle event) noexcept;

std::uint32_t currentThreadId();
void sleep(std::uint32_t milliseconds);
// Gives up the rest of the time slice once.
void yield();

}  // namespace platform

}  // namespace ipc

#define IPC_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::ipc::detail::assertionFailed(#condition, MRX_HERE))

// Throws MrxError<Type> decorated with the enclosing function.
#define IPC_THROW(Type) throw ::makeMrxError(Type(), MRX_HERE)
