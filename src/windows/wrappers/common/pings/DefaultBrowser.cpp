// Which browser opens web addresses, from the shell's associations.
#include <windows.h>

#include <cstring>
#include <string>

#include "errors/HandleClosers.h"
#include "registry/Registry.h"
#include "InstallPing.h"
#include "sysinfo/SysInfo.h"

namespace pings {

namespace {

constexpr DWORD kBuffer = 2056;

// A key closed when the scope ends.
struct Key {
    HKEY handle = nullptr;
    ~Key() {
        if (handle) closeRegHandle(handle);
    }
};

// The value as text, cut at the end of what the registry returned; false when it cannot be read.
bool readText(HKEY key, const char* name, std::string& text) {
    char buffer[kBuffer] = {};
    DWORD length = 0;
    // A value that is not a string counts as absent.
    if (readRegistryText(key, name, buffer, kBuffer, &length) != ERROR_SUCCESS) return false;
    text.assign(buffer, length);
    return true;
}

// A null value name reads the key's default value, here the command line. The search for
// "chrome.exe" is case-sensitive and matches anywhere in that text.
bool openCommandNamesChrome() {
    Key command;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &command.handle) !=
        ERROR_SUCCESS) {
        return false;
    }
    std::string text;
    return readText(command.handle, nullptr, text) && text.find("chrome.exe") != std::string::npos;
}

int codeOfDdeApplication(const std::string& application) {
    if (application == "IExplore") return 1;
    if (application == "Firefox") return 2;
    return 3;
}

}  // namespace

// Returns 1 for Internet Explorer, 2 for Firefox, 3 for Chrome or any other browser, and 0 when
// the registry gives no answer. The user's own choice is consulted first where the version check
// allows it, then the machine-wide http command, then the DDE application name.
int GetDefaultBrowserCode() {
    if (SysInfo::osVersionCode() >= 2) {
        Key user;
        if (RegOpenCurrentUser(KEY_READ, &user.handle) != ERROR_SUCCESS) return 0;
        Key choice;
        const LONG opened = RegOpenKeyExA(
            user.handle,
            "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice", 0,
            KEY_READ, &choice.handle);
        if (opened == ERROR_SUCCESS) {
            std::string progId;
            if (!readText(choice.handle, "Progid", progId)) return 0;
            // The comparison is exact, so every ProgId other than these two gives 3.
            if (progId == "FirefoxURL") return 2;
            if (progId == "IE.HTTP") return 1;
            return 3;
        }
        // Only a missing UserChoice key leads to the machine-wide associations. Any other failure,
        // such as denied access, ends with 0.
        if (opened != ERROR_FILE_NOT_FOUND) return 0;
        if (openCommandNamesChrome()) return 3;
        Key application;
        const LONG dde = RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Application", 0,
                                       KEY_READ, &application.handle);
        // In this branch a missing DDE key counts as Firefox, whereas the branch for lower version
        // codes below returns 0 for it. Keep the difference when merging the two lookups.
        if (dde == ERROR_FILE_NOT_FOUND) return 2;
        if (dde != ERROR_SUCCESS) return 0;
        std::string text;
        if (!readText(application.handle, nullptr, text)) return 0;
        return codeOfDdeApplication(text);
    }
    if (openCommandNamesChrome()) return 3;
    Key application;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Application", 0, KEY_READ,
                      &application.handle) != ERROR_SUCCESS) {
        return 0;
    }
    std::string text;
    if (!readText(application.handle, nullptr, text)) return 0;
    return codeOfDdeApplication(text);
}

}  // namespace pings
