#include "Metrics.h"

#include "errors/HandleClosers.h"
#include "StateKeys.h"
#include "StateLog.h"

LONG GetQvmMetrics(HKEY key, const char* name, void* buffer, DWORD* size, DWORD* type) {
    HKEY opened = nullptr;
    if (!key) {
        const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kMetricsKey, 0, KEY_READ, &opened);
        if (status != ERROR_SUCCESS) {
            state::logf("GetQvmMetrics() - RegOpenKeyEx(%s): Error:%d, ErrorCode:%d\n", name,
                        static_cast<int>(status), static_cast<int>(GetLastError()));
            return status;
        }
        key = opened;
    }
    const LONG status = RegQueryValueExA(key, name, nullptr, type, static_cast<BYTE*>(buffer), size);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        state::logf("GetQvmMetrics() - RegQueryValueEx(%s): Error:%d, ErrorCode:%d\n", name,
                    static_cast<int>(status), static_cast<int>(GetLastError()));
    }
    if (opened) closeRegHandle(opened);
    return status;
}

int takeOfferedSpCount() {
    HKEY key = nullptr;
    // Creating instead of opening means that a missing key ends as -1, value absent, and not as 0.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, state::kMetricsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD count = 0;
    DWORD size = sizeof(count);
    DWORD type = REG_NONE;
    const LONG status =
        RegQueryValueExA(key, "OfferedSPCnt", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size);
    int result;
    // The value is deleted only after it was read as a full DWORD, so a later call answers -1. A
    // string under this name gives -2 and stays stored.
    if (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(count)) {
        RegDeleteValueA(key, "OfferedSPCnt");
        result = static_cast<int>(count);
    } else if (status == ERROR_FILE_NOT_FOUND) {
        result = -1;
    } else {
        result = -2;
    }
    closeRegHandle(key);
    return result;
}
