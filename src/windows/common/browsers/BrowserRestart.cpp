/*
 * Reads the restart flags an installation left in the registry, closes the flagged browsers and
 * starts them again on the verification page. BrowserRestart drives this: each flag is looked up
 * and deleted, then CloseProcessesByName hands matching processes to CloseProcess. The launchers
 * find their program through the registry and pass it to Executor, which runs it as the desktop
 * user. Registry keys and process handles sit in owning pointers, so an early return closes them.
 */
#include "BrowserRestart.h"

#include <tlhelp32.h>

#include <cstring>
#include <memory>

#include "Browsers.h"
#include "process/Executor.h"
#include "errors/HandleClosers.h"
#include "sysinfo/SysInfo.h"
#include "log/Logger.h"

namespace {

constexpr const char* kQuillworksKey = "SOFTWARE\\Quillworks";
constexpr const char* kChromeKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
constexpr const char* kIeKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
// GetFirefoxInstallDir zeroes this many bytes of its caller's buffer, so buffers handed to it must
// be at least this large.
constexpr DWORD kPathCapacity = 2048;
// CloseProcess can wait this long twice, so one stubborn process can hold the caller for about 10
// s.
constexpr DWORD kCloseWaitMs = 5000;

struct KeyCloser {
    void operator()(HKEY key) const noexcept { closeRegHandle(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { closeHANDLE(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool is64BitProcess() { return SysInfo::is64BitOS() && !SysInfo::isWow64(); }

// A failed open gives an empty Key and the status is dropped. Without a KEY_WOW64 flag in `access`
// the process's own registry view is used.
Key openKey(HKEY parent, const char* path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path, 0, access, &key) != ERROR_SUCCESS) return Key();
    return Key(key);
}

// A REG_SZ value into a zeroed buffer, at most capacity - 1 bytes, so that it ends in a terminator
// whether or not the stored value has one.
bool readString(HKEY key, const char* name, char* buffer, DWORD capacity) {
    std::memset(buffer, 0, capacity);
    DWORD type = 0;
    // The last byte stays zero as the terminator: with a capacity of 2048 at most 2047 bytes are
    // read, and a longer value fails instead of being cut.
    DWORD size = capacity - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        // A value of another type has already been copied into the buffer by now, so it is wiped
        // before the failure is reported.
        std::memset(buffer, 0, capacity);
        return false;
    }
    return true;
}

struct WindowSearch {
    DWORD processId;
};

// Posting does not wait for the window, so a hung browser cannot block the enumeration. TRUE keeps
// it going, because a process may own several top-level windows.
BOOL CALLBACK postCloseToProcessWindow(HWND window, LPARAM search) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == reinterpret_cast<WindowSearch*>(search)->processId) PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// When either session lookup fails the answer is false, so a process that cannot be placed is left
// alone.
bool isInThisSession(DWORD processId) {
    DWORD own = 0;
    DWORD theirs = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &own) && ProcessIdToSessionId(processId, &theirs) &&
           own == theirs;
}

}  // namespace

bool GetRegValueOfStringType(const char* valueName, char* buffer, const char* keyPath, DWORD* size) {
    Key key;
    if (is64BitProcess()) {
        key = openKey(HKEY_LOCAL_MACHINE, keyPath, KEY_READ | KEY_WOW64_64KEY);
        if (!key) LOG_ERROR("Error Opening RegKey at 64 bit loaction: " << GetLastError());
    }
    // In a 64-bit process the 32-bit view is tried only when the key itself cannot be opened in
    // the 64-bit view. A key that opens there but lacks the value does not lead here.
    if (!key) {
        key = openKey(HKEY_LOCAL_MACHINE, keyPath, KEY_READ | KEY_WOW64_32KEY);
        if (!key) {
            LOG_ERROR("Error Opening RegKey at 32 or 64 bit loaction: " << GetLastError());
            return false;
        }
    }
    DWORD type = 0;
    DWORD capacity = size ? *size : 0;
    if (buffer && capacity) std::memset(buffer, 0, capacity);
    // Without a buffer or a size the query gets null for both, and only the value's existence and
    // type are checked.
    DWORD read = buffer && capacity ? capacity - 1 : 0;
    const LONG status = RegQueryValueExA(key.get(), valueName, nullptr, &type,
                                         buffer && capacity ? reinterpret_cast<BYTE*>(buffer) : nullptr,
                                         buffer && capacity ? &read : nullptr);
    if (status != ERROR_SUCCESS) {
        if (buffer && capacity) std::memset(buffer, 0, capacity);
        LOG_ERROR("Registry Value not found: " << GetLastError());
        return false;
    }
    if (type != REG_SZ) {
        if (buffer && capacity) std::memset(buffer, 0, capacity);
        LOG_ERROR("Registry Value not of type REG_SZ: " << GetLastError());
        return false;
    }
    // The count includes the stored terminator if there is one: "1" stored with its zero gives 2.
    if (size && buffer && capacity) *size = read;
    return true;
}

void DeleteRestartFlag(const char* valueName) {
    Key key = openKey(HKEY_LOCAL_MACHINE, kQuillworksKey, KEY_WRITE);
    if (key) RegDeleteValueA(key.get(), valueName);
}

bool BrowserRestart() {
    bool ieClosed = false;
    bool firefoxClosed = false;
    char value[kPathCapacity];
    DWORD size = sizeof(value);
    if (GetRegValueOfStringType("IERESTART", value, kQuillworksKey, &size)) {
        // Only the flag's presence counts, not its text. It is deleted before the browser is
        // touched, so a failure later on does not repeat the request at the next call.
        DeleteRestartFlag("IERESTART");
        if (!is64BitProcess()) {
            LOG_INFO("The IE browser will be closed");
            CloseProcessesByName("iexplore.exe");
            // Set once the close pass has run, even if no such process was found, so the browser
            // is started in either case.
            ieClosed = true;
        }
    }
    // The previous call may have shrunk `size` to the bytes it read, so the full capacity must be
    // restored before the buffer is used again.
    size = sizeof(value);
    if (GetRegValueOfStringType("FIREFOXRESTART", value, kQuillworksKey, &size)) {
        DeleteRestartFlag("FIREFOXRESTART");
        if (!is64BitProcess()) {
            LOG_INFO("The Firefox browser will be closed");
            CloseProcessesByName("firefox.exe");
            firefoxClosed = true;
            logit("The Firefox browser will be restarted");
            LaunchFirefox();
        }
    }
    if (ieClosed) {
        logit("The IE browser will be restarted");
        LaunchIE();
    }
    return ieClosed || firefoxClosed;
}

bool LaunchChrome() {
    char folder[kPathCapacity];
    DWORD size = sizeof(folder);
    if (!GetRegValueOfStringType("path", folder, kChromeKey, &size)) {
        LOG_ERROR("LaunchChrome(): Failed to find Chrome.exe path: " << GetLastError());
        return false;
    }
    // The 12 is "\chrome.exe" (11 characters) plus a terminator: a folder cut to 2036 characters
    // gives a path of at most 2047.
    const std::string program = std::string(folder).substr(0, kPathCapacity - 12) + "\\chrome.exe";
    // As every other launch: as the desktop user, not with the installer's administrator rights.
    const std::string arguments = "-new-window \"" + browsers::verificationPageUrl() + "\"";
    if (Executor::ExecProcessAsDesktopUser(program, arguments.substr(0, kPathCapacity - 1)) == 0) return true;
    LOG_ERROR("LaunchChrome(): ExecProcess() failed.");
    return false;
}

void LaunchFirefox() {
    char folder[kPathCapacity];
    if (!GetFirefoxInstallDir(folder)) return;
    // Here the suffix has 12 characters, so with the terminator 13 are reserved.
    const std::string program = std::string(folder).substr(0, kPathCapacity - 13) + "\\firefox.exe";
    Executor::ExecProcessAsDesktopUser(program, "-new-window " + browsers::verificationPageUrl());
}

void LaunchIE() {
    logit("Restart IE");
    Key key = openKey(HKEY_LOCAL_MACHINE, kIeKey, KEY_READ);
    if (!key) {
        LOG_INFO("LaunchIE ---- failed to open version IExplore key ---- ");
        return;
    }
    char program[kPathCapacity];
    // A null name reads the key's default value, which holds the program's path in an App Paths
    // entry.
    if (!readString(key.get(), nullptr, program, sizeof(program))) {
        LOG_INFO("LaunchIE ---- failed to get value of the IExplore.exe string ---- ");
        return;
    }
    // The path is used as it is, percent signs included: it is no format.
    Executor::ExecProcessAsDesktopUser(program, browsers::verificationPageUrl());
}

bool IsIERegistered() {
    Key key = openKey(HKEY_LOCAL_MACHINE, kIeKey, KEY_READ);
    char program[kPathCapacity];
    return key && readString(key.get(), nullptr, program, sizeof(program)) && program[0] != '\0';
}

void CloseProcessesByName(const char* executableName) {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        if (lstrcmpiA(entry.szExeFile, executableName) == 0 && isInThisSession(entry.th32ProcessID)) {
            CloseProcess(entry.th32ProcessID);
        }
    }
}

int CloseProcess(DWORD processId) {
    // Tested again because this function can also be called directly with any process id.
    if (!isInThisSession(processId)) return 0;
    // The open handle keeps the id from being reused, so the waits and the termination below
    // concern this very process.
    Handle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
    if (!process) return 0;
    WindowSearch search{processId};
    // A process without top-level windows gets no message; it uses up the first wait and is then
    // terminated.
    EnumWindows(postCloseToProcessWindow, reinterpret_cast<LPARAM>(&search));
    if (WaitForSingleObject(process.get(), kCloseWaitMs) == WAIT_OBJECT_0) return 1;
    TerminateProcess(process.get(), 0);
    // TerminateProcess only starts the termination, so the second wait confirms that the process
    // has really ended.
    return WaitForSingleObject(process.get(), kCloseWaitMs) == WAIT_OBJECT_0 ? 2 : 0;
}

// Walks SOFTWARE\Mozilla, then "Mozilla Firefox" or else "Minefield", then the subkey named by
// CurrentVersion and its "Main" key. Any missing step returns false with the buffer still zeroed.
bool GetFirefoxInstallDir(char* buffer) {
    std::memset(buffer, 0, kPathCapacity);
    Key software = openKey(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ);
    if (!software) return false;
    Key mozilla = openKey(software.get(), "Mozilla", KEY_READ);
    if (!mozilla) return false;
    Key firefox = openKey(mozilla.get(), "Mozilla Firefox", KEY_READ);
    if (!firefox) firefox = openKey(mozilla.get(), "Minefield", KEY_READ);
    if (!firefox) return false;
    char version[260];
    if (!readString(firefox.get(), "CurrentVersion", version, sizeof(version)) ||
        lstrcmpiA(version, "1.0") < 0) {
        return false;
    }
    Key release = openKey(firefox.get(), version, KEY_READ);
    if (!release) return false;
    Key main = openKey(release.get(), "Main", KEY_READ);
    if (!main) return false;
    return readString(main.get(), "Install Directory", buffer, kPathCapacity);
}
