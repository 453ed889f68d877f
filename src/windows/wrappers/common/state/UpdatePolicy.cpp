#include "UpdatePolicy.h"

#include <wininet.h>

#include <cstdio>
#include <cstring>

#include "files/FileUtils.h"
#include "registry/Registry.h"
#include "errors/HandleClosers.h"
#include "StateKeys.h"
#include "StateLog.h"

namespace {

constexpr REGSAM kDeleteAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// Deleted together by ResetUpdatePolicy. "TransferJobID" is kept out because it depends on the
// system version, and "PreDownldStatus" is deleted in a separate step.
const char* const kPendingUpdateValues[] = {
    "LocalFileName", "InstallOptions",    "UpdateDescription",  "UpdateTitle1",
    "UpdateTitle2",  "UpdateMoreInfoUrl", "BalloonTitle",       "BalloonTip",
    "DlgCaption",    "MoreInfoTxt",       "PreDownld",          "UrlInfo",
    "NumTries",      "LastUDCheckTime",   "VersionXmlChecksum", "Country"};

std::string temporaryDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof(buffer), buffer);
    // When the buffer is too small, the call returns the size it needs, hence the upper bound. A
    // successful result ends with a backslash, which the file name is appended to directly.
    return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

std::string fileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string extensionOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    // The dot is kept and the last one counts: "a.b.xml" gives ".xml".
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

bool crackedPath(const std::string& url, std::string& path) {
    char buffer[INTERNET_MAX_URL_LENGTH] = {};
    URL_COMPONENTSA parts;
    std::memset(&parts, 0, sizeof(parts));
    parts.dwStructSize = sizeof(parts);
    // Only the path is requested. With no buffer for the extra information, a query stays attached
    // to the path, and cachedVersionXmlFileName relies on finding its "?" there.
    parts.lpszUrlPath = buffer;
    parts.dwUrlPathLength = sizeof(buffer);
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
    path.assign(buffer, parts.dwUrlPathLength);
    return true;
}

void deleteFileQuietly(const std::string& path) { FileUtils::deleteFile(path, false); }

bool systemHasTransferJobState() {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof(version));
    // The size must be set before the call, which uses it to tell the structure versions apart. If
    // the query fails, the answer is false and "TransferJobID" is left alone.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version)) return false;
    return hasTransferJobState(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

}  // namespace

bool SetPolicyValue(const char* text, const char* name) {
    HKEY key = nullptr;
    LONG status;
    if (text) {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, state::kPolicyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text)));
    } else {
        // Deletion opens the key without creating it, so clearing a value never leaves a new empty
        // key behind. A value that is already absent gives false.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kPolicyKey, 0, kDeleteAccess, &key) != ERROR_SUCCESS)
            return false;
        status = RegDeleteValueA(key, name);
    }
    closeRegHandle(key);
    return status == ERROR_SUCCESS;
}

bool GetPolicyValue(const char* name, void* buffer, DWORD size, HKEY key) {
    HKEY opened = nullptr;
    if (!key) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kPolicyKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return false;
        key = opened;
    }
    // Callers use the buffer as C text: whatever is stored, it comes back terminated within `size`,
    // and a value that is not a string counts as absent.
    const LONG status = readRegistryText(key, name, static_cast<char*>(buffer), size);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        state::logf("RegQueryValueEx(%s): Error:%d, ErrorCode:%d\n", name, static_cast<int>(status),
                    static_cast<int>(GetLastError()));
    }
    if (opened) closeRegHandle(opened);
    return status == ERROR_SUCCESS;
}

void StorePingSettings(const PingSettingsSource& source) {
    if (source.pingsEnabled) {
        // Size 3 is two letters and the zero. The lookup runs when there is no buffer or the read
        // fails, and its result is not needed: the other settings are stored either way.
        if (!source.countryCode || !GetPolicyValue("Country", source.countryCode, 3)) {
            if (source.lookUpCountry) source.lookUpCountry();
        }
        SetPolicyValue(source.installMethod.c_str(), "Method");
        SetPolicyValue(source.postStatusUrl.c_str(), "PostStatusUrl");
    } else {
        SetPolicyValue(source.installMethod.c_str(), "Method");
        // A null text deletes the value, so an address from an earlier run with pings on does not
        // survive.
        SetPolicyValue(nullptr, "PostStatusUrl");
    }
}

std::string cachedVersionXmlFileName(const std::string& url, const std::string& tempDir) {
    std::string path;
    const bool cracked = crackedPath(url, path);
    if (cracked) {
        const std::string fileName = fileNameOf(path);
        // A plain name is used as it is: a path of "/applet/list.xml" gives "list.xml" in the
        // directory. With "list.xml?v=1" the name contains a "?", which Windows file names cannot
        // hold, so a hashed name is built instead.
        if (fileName.find('?') == std::string::npos) return tempDir + fileName;
    }
    std::uint32_t hash = 0;
    for (const char c : url) {
        if (c == ' ' || c == '\t') continue;
        // Unsigned arithmetic wraps at 32 bits, and the cast keeps bytes above 127 from being
        // sign-extended. Blanks and tabs do not count. The text "ab" would give 97 * 31 + 98 =
        // 3105, which is c21 in hexadecimal, so "qupdate_c21". Changing any of this would change
        // the names of files already cached.
        hash = hash * 31u + static_cast<unsigned char>(c);
    }
    char name[32];
    std::snprintf(name, sizeof(name), "qupdate_%x", static_cast<unsigned>(hash));
    std::string extension;
    if (cracked) {
        // The extension of the path itself, without the query that follows it.
        extension = extensionOf(fileNameOf(path.substr(0, path.find('?'))));
    }
    return tempDir + name + extension;
}

bool hasTransferJobState(DWORD platformId, DWORD major, DWORD minor) {
    // Every minor version of 6 qualifies, but of version 5 only 5.1; 5.0 and 5.2 do not.
    return platformId == VER_PLATFORM_WIN32_NT && (major == 6 || (major == 5 && minor == 1));
}

void ResetUpdatePolicy() {
    char localFile[1024];
    // The files go first, because the values deleted further down are the only record here of
    // where they are.
    if (GetPolicyValue("LocalFileName", localFile, sizeof(localFile)) && localFile[0])
        deleteFileQuietly(localFile);

    HKEY userPolicy = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, state::kPolicyKey, 0, KEY_QUERY_VALUE, &userPolicy) ==
        ERROR_SUCCESS) {
        char url[256];
        // The URL is read from the current user's key, so only this user's cached document is
        // deleted, although the value itself is removed from every hive that can be opened.
        if (GetPolicyValue("VersionXmlURL", url, sizeof(url), userPolicy) && url[0]) {
            deleteFileQuietly(cachedVersionXmlFileName(url, temporaryDirectory()));
        }
        closeRegHandle(userPolicy);
    }

    HKEY policy = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, state::kPolicyKey, 0, kDeleteAccess, &policy) == ERROR_SUCCESS) {
        // Results are ignored because any of these values may be absent.
        for (const char* name : kPendingUpdateValues) RegDeleteValueA(policy, name);
        if (systemHasTransferJobState()) RegDeleteValueA(policy, "TransferJobID");
        closeRegHandle(policy);
    }
    SetPolicyValue(nullptr, "PreDownldStatus");

    for (DWORD index = 0;; ++index) {
        char hive[256];
        // The call replaces the length with that of the name found, so it is reset for each hive.
        // Only values are deleted, never keys under HKEY_USERS, so the running index skips no
        // hive. A hive that cannot be opened is passed over; a failed enumeration, normally the
        // end of the list, stops the loop.
        DWORD length = sizeof(hive);
        if (RegEnumKeyExA(HKEY_USERS, index, hive, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY user = nullptr;
        if (RegOpenKeyExA(HKEY_USERS, hive, 0, KEY_READ, &user) != ERROR_SUCCESS) continue;
        HKEY hivePolicy = nullptr;
        if (RegOpenKeyExA(user, state::kPolicyKey, 0, kDeleteAccess, &hivePolicy) == ERROR_SUCCESS) {
            RegDeleteValueA(hivePolicy, "VersionXmlURL");
            closeRegHandle(hivePolicy);
        }
        closeRegHandle(user);
    }
}
