#include "SystemFailure.h"

#include <windows.h>

#include "errors/SysError.h"
#include "log/Logger.h"

void logSystemFailure(const char* call) noexcept {
    // Read before anything else, since building and writing the log record can itself change the
    // last error.
    const DWORD code = GetLastError();
    try {
        LOG_ERROR(call << " failed with " << describeSystemError(code));
    } catch (...) {
    }
    SetLastError(code);
}
