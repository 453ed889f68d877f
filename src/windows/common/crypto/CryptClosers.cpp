/*
 * Releases CryptoAPI hash and provider handles, for use in cleanup code. Both closers report a
 * refused release through logFailure at ERROR.
 */
#include "CryptClosers.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

#include "errors/SysError.h"
#include "log/Logger.h"

namespace {

// Text beyond 1023 characters is cut.
void logFailure(const char* call, DWORD code, const SourceLocation& location) {
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "%s failed with %s", call, describeSystemError(code).c_str());
    Logger::instance().writeRecord(buffer, LogLevel::Error, location);
}

}  // namespace

void closeHCRYPTHASH(std::uintptr_t hash) noexcept {
    if (!hash) return;
    // Building the log text can throw, and an exception leaving a noexcept function would end the
    // process.
    try {
        if (!CryptDestroyHash(static_cast<HCRYPTHASH>(hash)))
            logFailure("CryptDestroyHash", GetLastError(), MRX_HERE);
    } catch (...) {
    }
}

void closeHCRYPTPROV(std::uintptr_t provider) noexcept {
    if (!provider) return;
    try {
        if (!CryptReleaseContext(static_cast<HCRYPTPROV>(provider), 0))
            logFailure("CryptReleaseContext", GetLastError(), MRX_HERE);
    } catch (...) {
    }
}
