/*
 * Waits on one kernel object and turns the outcome into a return value or an exception:
 * TimeoutExpiredError on timeout, PlatformError after logging on failure.
 */
#include "ipc/Util.h"

#include <windows.h>

#include "Platform.h"
#include "SystemFailure.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"

namespace ipc {

std::uint32_t waitForSingleObject(void* handle, std::uint32_t milliseconds) {
    IPC_ASSERT(handle != nullptr);
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    switch (result) {
        case WAIT_OBJECT_0:
        // An abandoned mutex now belongs to this thread, so it must still be released; the
        // returned code lets a caller tell the two cases apart.
        case WAIT_ABANDONED:
            return result;
        case WAIT_TIMEOUT:
            IPC_THROW(TimeoutExpiredError);
        default:
            logSystemFailure("WaitForSingleObject");
            IPC_THROW(PlatformError);
    }
}

}  // namespace ipc
