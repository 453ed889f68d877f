#include "MakerState.h"

#include <new>

#include <exception>

#include "errors/UniqueHandle.h"
#include "registry/Registry.h"
#include "StateKeys.h"
#include "StateLog.h"
#include "errors/MrxError.h"
#include "msi/MsiStatus.h"
#include "log/LoggedStep.h"

namespace {

constexpr std::size_t kInstallStatusBuffer = 128;
constexpr REGSAM kSubkeyAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// Present means readable or too big for the four bytes asked for.
LONG deleteIfPresent(HKEY key, const char* name, const char* failure) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type is not asked for, so a string value counts as present too: one longer than four
    // bytes gives ERROR_MORE_DATA and is still deleted. Other query errors, a missing value among
    // them, are reported as success because there is nothing to delete.
    const LONG query = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    if (query != ERROR_SUCCESS && query != ERROR_MORE_DATA) return ERROR_SUCCESS;
    const LONG deletion = RegDeleteValueA(key, name);
    if (deletion != ERROR_SUCCESS) logit(failure);
    return deletion;
}

// The argument order sets the priority: (5, 2, 0) gives 5 and (0, 2, 0) gives 2.
LONG firstError(LONG a, LONG b, LONG c) { return a != ERROR_SUCCESS ? a : (b != ERROR_SUCCESS ? b : c); }

}  // namespace

const char* state::runtimeMsiKey() {
    // The version key is joined by literal concatenation, so the macro must expand to a string
    // literal.
    return "SOFTWARE\\Quillworks\\Quill Runtime Environment\\" QUILL_OWN_VERSION_KEY "\\MSI";
}

bool GetQuillworksValue(const char* name, std::string& text) {
    text.clear();
    try {
        text = registryHKLM.open(state::kMakerKey).getString(name);
    } catch (...) {
        // A failure must not leave partial text behind, since the return value is derived from the
        // text alone. A missing value, an unopened key and a stored empty string therefore look
        // the same to the caller.
        text.clear();
    }
    return !text.empty();
}

void SetQuillworksKey(const std::string& value, const char* name) {
    runLogged(MRX_SITE, [&] {
        const Registry key = registryHKLM.open(state::kMakerKey, Registry::Mode::Create);
        if (value.empty()) {
            // A value that is not there is already cleared; only a real failure is worth a record.
            const LONG deleted = key.deleteValue(name, std::nothrow);
            if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) key.deleteValue(name);
        } else {
            key.setString(name, value);
        }
    });
}

bool AppendInstallStatus(const std::string& text) {
    if (text.empty()) {
        SetQuillworksKey("", "InstallStatus");
        return true;
    }
    std::string stored;
    // The limit tests the stored text, not the sum: 127 stored characters plus 50 new ones are
    // written as 177, and the next call then replaces them. An absent status also takes the
    // replacing branch.
    if (GetQuillworksValue("InstallStatus", stored) && stored.size() < kInstallStatusBuffer) {
        SetQuillworksKey(stored + text, "InstallStatus");
    } else {
        SetQuillworksKey(text, "InstallStatus");
    }
    return true;
}

LONG ClearMSIStatus() {
    OwnedRegKey key;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kMakerKey, 0,
                                      KEY_QUERY_VALUE | KEY_SET_VALUE, key.receive());
    if (opened == ERROR_FILE_NOT_FOUND) {
        logit("Could not find HKEY_LOCAL_MACHINE, SOFTWARE\\Quillworks registry key.");
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        logit("Could not open HKEY_LOCAL_MACHINE, SOFTWARE\\Quillworks registry key.");
        return opened;
    }
    // Both deletions are tried even when the first fails, so one stuck value does not keep the
    // other alive.
    const LONG error =
        deleteIfPresent(key.get(), "MSIStatusError", "Could not delete MSIStatusError registry value.");
    const LONG extended = deleteIfPresent(key.get(), "MSIStatusExtendedError",
                                          "Could not delete MSIStatusExtendedError registry value.");
    return firstError(error, extended, ERROR_SUCCESS);
}

LONG GetMSIStatus(DWORD& error, DWORD& extendedError) {
    OwnedRegKey key;
    const LONG opened =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kMakerKey, 0, KEY_QUERY_VALUE, key.receive());
    if (opened != ERROR_SUCCESS) {
        logit("Could not open the registry key.");
        return opened;
    }
    // A value of another type than REG_DWORD counts as absent.
    const LONG first = readRegistryDword(key.get(), "MSIStatusError", error);
    if (first != ERROR_SUCCESS) logit("Could not get MSIStatusError registry value.");
    const LONG second = readRegistryDword(key.get(), "MSIStatusExtendedError", extendedError);
    if (second != ERROR_SUCCESS) logit("Could not get MSIStatusExtendedError registry value.");
    return firstError(first, second, ERROR_SUCCESS);
}

bool QueryCurMSIValue(char* buffer, DWORD* size) {
    OwnedRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::runtimeMsiKey(), 0, KEY_READ, key.receive()) !=
        ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Open failed.");
        return false;
    }
    DWORD length = 0;
    if (!size || readRegistryText(key.get(), "FROMVERSIONFULL", buffer, *size, &length) != ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Query failed.");
        return false;
    }
    *size = length + 1;
    return true;
}

int SetSilentInstallFlag() {
    const std::string path = std::string(state::kMakerKey) + "\\" + state::kSilentInstallSubkey;
    OwnedRegKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.receive(),
                        nullptr) != ERROR_SUCCESS) {
        return msi::statusValue(msi::MsiStatus::FatalError);
    }
    return 0;
}

LONG ClearSilentInstallFlag() {
    const std::string path = std::string(state::kMakerKey) + "\\" + state::kSilentInstallSubkey;
    {
        // This handle only proves that the subkey exists and can be opened; a missing flag returns
        // ERROR_FILE_NOT_FOUND from here. The inner scope ends its life before the deletion below.
        OwnedRegKey flag;
        const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, kSubkeyAccess, flag.receive());
        if (status != ERROR_SUCCESS) return status;
    }
    OwnedRegKey maker;
    const LONG status =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kMakerKey, 0, kSubkeyAccess, maker.receive());
    if (status != ERROR_SUCCESS) return status;
    return RegDeleteKeyA(maker.get(), state::kSilentInstallSubkey);
}

bool GetRegDeployStatus(std::string& status) {
    try {
        const Registry key = registryHKLM.open(state::kMetricsKey);
        // The default covers an absent value only. If opening or reading throws, the assignment
        // never happens and the caller's text keeps its former content.
        status = key.getStringOrDefault("RegDeployStatus", "YY");
        return true;
    } catch (...) {
        return false;
    }
}
