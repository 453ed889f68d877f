#include "MakerState.h"

#include <new>

#include <exception>

#include "HandleClosers.h"
#include "Registry.h"
#include "StateKeys.h"
#include "StateLog.h"
#include "errors/MrxError.h"

namespace {

constexpr std::size_t kInstallStatusBuffer = 128;
constexpr REGSAM kSubkeyAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// Present means readable or too big for the four bytes asked for.
LONG deleteIfPresent(HKEY key, const char* name, const char* failure) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG query = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    if (query != ERROR_SUCCESS && query != ERROR_MORE_DATA) return ERROR_SUCCESS;
    const LONG deletion = RegDeleteValueA(key, name);
    if (deletion != ERROR_SUCCESS) logit(failure);
    return deletion;
}

LONG firstError(LONG a, LONG b, LONG c) { return a != ERROR_SUCCESS ? a : (b != ERROR_SUCCESS ? b : c); }

}  // namespace

const char* state::runtimeMsiKey() {
    return "SOFTWARE\\Quillworks\\Quill Runtime Environment\\" QUILL_OWN_VERSION_KEY "\\MSI";
}

bool GetQuillworksValue(const char* name, std::string& text) {
    text.clear();
    try {
        text = registryHKLM.open(state::kMakerKey).getString(name);
    } catch (...) {
        text.clear();
    }
    return !text.empty();
}

void SetQuillworksKey(const std::string& value, const char* name) {
    try {
        const Registry key = registryHKLM.open(state::kMakerKey, Registry::Mode::Create);
        if (value.empty()) {
            // A value that is not there is already cleared; only a real failure is worth a record.
            const LONG deleted = key.deleteValue(name, std::nothrow);
            if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) key.deleteValue(name);
        } else {
            key.setString(name, value);
        }
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
}

bool AppendInstallStatus(const std::string& text) {
    if (text.empty()) {
        SetQuillworksKey("", "InstallStatus");
        return true;
    }
    std::string stored;
    if (GetQuillworksValue("InstallStatus", stored) && stored.size() < kInstallStatusBuffer) {
        SetQuillworksKey(stored + text, "InstallStatus");
    } else {
        SetQuillworksKey(text, "InstallStatus");
    }
    return true;
}

LONG ClearMSIStatus() {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kMakerKey, 0, KEY_ALL_ACCESS, &key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        logit("Could not find HKEY_LOCAL_MACHINE, SOFTWARE\\Quillworks registry key.");
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        logit("Could not open HKEY_LOCAL_MACHINE, SOFTWARE\\Quillworks registry key.");
        return opened;
    }
    const LONG error =
        deleteIfPresent(key, "MSIStatusError", "Could not delete MSIStatusError registry value.");
    const LONG extended = deleteIfPresent(key, "MSIStatusExtendedError",
                                          "Could not delete MSIStatusExtendedError registry value.");
    const LONG closed = RegCloseKey(key);
    return firstError(error, extended, closed);
}

LONG GetMSIStatus(DWORD& error, DWORD& extendedError) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyA(HKEY_LOCAL_MACHINE, state::kMakerKey, &key);
    if (opened != ERROR_SUCCESS) {
        logit("Could not open the registry key.");
        return opened;
    }
    DWORD size = sizeof(error);
    const LONG first =
        RegQueryValueExA(key, "MSIStatusError", nullptr, nullptr, reinterpret_cast<BYTE*>(&error), &size);
    if (first != ERROR_SUCCESS) logit("Could not get MSIStatusError registry value.");
    size = sizeof(extendedError);
    const LONG second = RegQueryValueExA(key, "MSIStatusExtendedError", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&extendedError), &size);
    if (second != ERROR_SUCCESS) logit("Could not get MSIStatusExtendedError registry value.");
    const LONG closed = RegCloseKey(key);
    return firstError(first, second, closed);
}

bool QueryCurMSIValue(char* buffer, DWORD* size) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::runtimeMsiKey(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Open failed.");
        return false;
    }
    DWORD type = REG_NONE;
    const LONG query =
        RegQueryValueExA(key, "FROMVERSIONFULL", nullptr, &type, reinterpret_cast<BYTE*>(buffer), size);
    closeRegHandle(key);
    if (query != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        logit("-- QueryCurMSIValue: Query failed.");
        return false;
    }
    return true;
}

int SetSilentInstallFlag() {
    const std::string path = std::string(state::kMakerKey) + "\\" + state::kSilentInstallSubkey;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return 1603;
    }
    closeRegHandle(key);
    return 0;
}

LONG ClearSilentInstallFlag() {
    const std::string path = std::string(state::kMakerKey) + "\\" + state::kSilentInstallSubkey;
    HKEY flag = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, kSubkeyAccess, &flag);
    if (status != ERROR_SUCCESS) return status;
    closeRegHandle(flag);
    HKEY maker = nullptr;
    status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kMakerKey, 0, kSubkeyAccess, &maker);
    if (status != ERROR_SUCCESS) return status;
    status = RegDeleteKeyA(maker, state::kSilentInstallSubkey);
    closeRegHandle(maker);
    return status;
}

bool GetRegDeployStatus(std::string& status) {
    try {
        const Registry key = registryHKLM.open(state::kMetricsKey);
        status = key.getStringOrDefault("RegDeployStatus", "YY");
        return true;
    } catch (...) {
        return false;
    }
}
