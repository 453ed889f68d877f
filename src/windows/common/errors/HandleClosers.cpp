/*
 * Closes the different kinds of Windows handle behind one signature, so that UniqueHandle can take
 * any of these functions as its closer. Failures end up in one shared log routine.
 */
#include "HandleClosers.h"

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <cstdio>

#include "PointerText.h"
#include "SysError.h"
#include "log/Logger.h"

namespace {

// The code is a parameter because RegCloseKey returns its status, while the other calls leave
// theirs in GetLastError. Text beyond 1023 characters is cut.
void logFailedClose(const char* call, const void* handle, unsigned long code,
                    const SourceLocation& location) {
    char buffer[1024];
    const std::string what = std::string(call) + "(" + pointerText(handle) + ")";
    std::snprintf(buffer, sizeof(buffer), "%s failed with %s", what.c_str(),
                  describeSystemError(static_cast<std::uint32_t>(code)).c_str());
    Logger::instance().writeRecord(buffer, LogLevel::Error, location);
}

}  // namespace

void closeHANDLE(void* handle) noexcept {
    if (!handle || handle == INVALID_HANDLE_VALUE) return;
    // Building the log text can throw, and an exception leaving a noexcept function would end the
    // process.
    try {
        if (!CloseHandle(handle)) logFailedClose("CloseHandle", handle, GetLastError(), MRX_HERE);
    } catch (...) {
    }
}

void closeInternetHandle(void* handle) noexcept {
    if (!handle) return;
    try {
        if (!InternetCloseHandle(handle))
            logFailedClose("InternetCloseHandle", handle, GetLastError(), MRX_HERE);
    } catch (...) {
    }
}

void closeRegHandle(void* key) noexcept {
    if (!key) return;
    try {
        const LONG status = RegCloseKey(static_cast<HKEY>(key));
        if (status != ERROR_SUCCESS)
            logFailedClose("RegCloseKey", key, static_cast<unsigned long>(status), MRX_HERE);
    } catch (...) {
    }
}

// Drops one reference; the module is unloaded when its count reaches zero.
void closeModule(void* module) noexcept {
    if (!module) return;
    try {
        if (!FreeLibrary(static_cast<HMODULE>(module)))
            logFailedClose("FreeLibrary", module, GetLastError(), MRX_HERE);
    } catch (...) {
    }
}
