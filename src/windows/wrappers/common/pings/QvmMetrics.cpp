// The per-machine installation metrics under "Software\QvmMetrics" (32-bit view).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "errors/HandleClosers.h"
#include "InstallPing.h"
#include "state/Metrics.h"
#include "state/StateKeys.h"
#include "state/StateLog.h"
#include "log/Logger.h"
#include "version/QuillVersion.h"

namespace pings {

namespace {

// KEY_WOW64_32KEY makes 32-bit and 64-bit processes work on the same values; without it each would
// keep its own counters.
constexpr REGSAM kMetricsAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                  KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_WOW64_32KEY;
constexpr DWORD kVersionBuffer = 128;

// A string value read by the length the registry returned, into a zeroed buffer; nothing when the
// value is missing, not a string or does not fit.
std::optional<std::string> readVersionText(HKEY key, const char* name) {
    char buffer[kVersionBuffer] = {};
    DWORD size = kVersionBuffer - 1;
    DWORD type = REG_NONE;
    if (GetQvmMetrics(key, name, buffer, &size, &type) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    return std::string(buffer, strnlen(buffer, std::min<DWORD>(size, kVersionBuffer - 1)));
}

std::optional<DWORD> readNumber(HKEY key, const char* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = REG_NONE;
    if (GetQvmMetrics(key, name, &value, &size, &type) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof(value))
        return std::nullopt;
    return value;
}

// A stored version that does not parse counts as absent: it must not keep a ping from going out.
std::optional<QuillVersionDetails> parsed(const std::optional<std::string>& text, const char* name) {
    if (!text) return std::nullopt;
    try {
        return QuillVersionDetails(*text);
    } catch (const std::exception& error) {
        LOG_WARNING("The stored " << name << " '" << *text
                                  << "' is not a version, taken as absent: " << error.what());
        return std::nullopt;
    }
}

LONG setNumber(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG setText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size()));
}

// Failed writes are only logged: GetUpdatedQvmMetrics carries on and still returns 0.
void logSetFailure(const char* name, LONG status) {
    state::logf("GetUpdatedQvmMetrics() - RegSetValueEx failed for %s: %ld Error Code: %d\n", name,
                static_cast<long>(status), static_cast<int>(GetLastError()));
}

}  // namespace

// Reads the old state, works out the three texts and then stores the new state according to the
// exit code: 0 for success, -128 for an installation that counts neither as success nor as
// failure, anything else for a failed attempt. The reads must come before the writes and
// deletions, because the reported numbers build on the stored ones.
long GetUpdatedQvmMetrics(const std::string& version, int exitCode, QvmMetricsTexts& texts) {
    texts = QvmMetricsTexts();
    HKEY key = nullptr;
    // Creates the key when it is missing, so on a new machine the queries below simply find no
    // values.
    const LONG opened = RegCreateKeyExA(HKEY_LOCAL_MACHINE, state::kMetricsKey, 0, nullptr, 0, kMetricsAccess,
                                        nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) {
        state::logf("GetUpdatedQvmMetrics() - RegCreateKeyEx failed: %ld Error Code: %d\n",
                    static_cast<long>(opened), static_cast<int>(GetLastError()));
        return opened;
    }
    DWORD machineCount = 0;
    DWORD size = sizeof(machineCount);
    const LONG queried = GetQvmMetrics(key, "MachineCount", &machineCount, &size);
    // A failed installation does not create the value, so the first successful one later is still
    // reported as "false", meaning not counted before. When the query or the write fails, the text
    // stays "XX".
    if (queried == ERROR_FILE_NOT_FOUND && exitCode != 0) {
        texts.machineCounted = "ZZ";
        state::logf(
            "GetUpdatedQvmMetrics() - MachineCount registry value does not exist and will not be created  "
            "because install was not successful. Error: %d\n",
            exitCode);
    } else if (queried == ERROR_FILE_NOT_FOUND) {
        const LONG written = setNumber(key, "MachineCount", 1);
        if (written == ERROR_SUCCESS) {
            texts.machineCounted = "false";
            state::logf("GetUpdatedQvmMetrics() - MachineCount registry value created\n");
        } else {
            state::logf("GetUpdatedQvmMetrics() - RegSetValue for MachineCount failed: %ld Error Code: %d\n",
                        static_cast<long>(written), static_cast<int>(GetLastError()));
        }
    } else if (queried != ERROR_SUCCESS) {
        state::logf("GetUpdatedQvmMetrics() - RegQueryValueEx for MachineCount failed: %ld Error Code: %d\n",
                    static_cast<long>(queried), static_cast<int>(GetLastError()));
    } else {
        state::logf("GetUpdatedQvmMetrics() - MachineCount registry value exists\n");
        texts.machineCounted = exitCode == 0 ? "true" : "YY";
    }

    const auto thisVersion = parsed(std::optional<std::string>(version), "installer version");
    // Counts tries of the same version in a row. With 2 stored and NewQvmVersion equal to this
    // version, this is attempt 3; another version, or one that does not parse, starts again at 1.
    int attempts = 1;
    if (const auto stored = readNumber(key, "InstallAttempts")) {
        const auto failedVersion = parsed(readVersionText(key, "NewQvmVersion"), "NewQvmVersion");
        if (failedVersion && thisVersion && *failedVersion == *thisVersion)
            attempts = static_cast<int>(*stored) + 1;
    }
    // -1 stands for no stored count, so the first successful installation raises it to 0 and the
    // next newer version to 1.
    int updateCount = -1;
    if (const auto stored = readNumber(key, "UpdateCount")) updateCount = static_cast<int>(*stored);

    if (exitCode == 0) {
        const auto installed = parsed(readVersionText(key, "QvmVersion"), "QvmVersion");
        // A stored version that is missing or unreadable counts as older. If this installer's own
        // version does not parse, a readable stored one is kept. Installing the same or an older
        // version leaves both QvmVersion and UpdateCount as they are.
        const bool newer = !installed || (thisVersion && *thisVersion > *installed);
        if (newer) {
            updateCount += 1;
            LONG status = setText(key, "QvmVersion", version);
            if (status != ERROR_SUCCESS) logSetFailure("QvmVersion", status);
            status = setNumber(key, "UpdateCount", static_cast<DWORD>(updateCount));
            if (status != ERROR_SUCCESS) logSetFailure("UpdateCount", status);
        }
        // Ends the series of attempts, so a later failure starts at 1. `attempts` keeps its value
        // for the ping: success after two failures of the same version still reports 3. The
        // results are ignored because the values exist only after a failure.
        RegDeleteValueA(key, "InstallAttempts");
        RegDeleteValueA(key, "NewQvmVersion");
    } else if (exitCode == -128) {
        RegDeleteValueA(key, "InstallAttempts");
        RegDeleteValueA(key, "NewQvmVersion");
    } else {
        // The two values belong together: the next run trusts the count only if NewQvmVersion
        // matches its own version.
        LONG status = setNumber(key, "InstallAttempts", static_cast<DWORD>(attempts));
        if (status != ERROR_SUCCESS) logSetFailure("InstallAttempts", status);
        status = setText(key, "NewQvmVersion", version);
        if (status != ERROR_SUCCESS) logSetFailure("NewQvmVersion", status);
    }
    closeRegHandle(key);
    // Changes only the reported text; no UpdateCount is stored for a machine without a successful
    // installation.
    if (updateCount == -1) updateCount = 0;
    texts.installAttempts = std::to_string(attempts);
    texts.updateCount = std::to_string(updateCount);
    state::logf("GetUpdatedQvmMetrics() - MachineCounted: %s, InstallAttempts: %s, UpdateCount: %s\n",
                texts.machineCounted.c_str(), texts.installAttempts.c_str(), texts.updateCount.c_str());
    return 0;
}

}  // namespace pings
