#pragma once

// Symbolic links made the way the platform allows, apart from TestSupport.h so that a test program
// may use them without taking that header's private temporary folder (which moves the log). Under
// Wine a link is a host link, which Windows programs see as a reparse point (a stand-in for a
// junction); on Windows it is a native symbolic link.
#include <windows.h>

#include <functional>
#include <string>

namespace testsupport {

// True under Wine, where a host program makes and moves links.
inline bool onWine() {
    return GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name") != nullptr;
}

// Runs the host program line `command` (its paths as the host names them: hostPath) and waits, at most
// 10 s, until `done` says its effect is there: Wine cannot wait for a host program itself. False when
// the program could not start or the effect did not come.
inline bool runOnHost(std::string command, const std::function<bool()>& done) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &information)) {
        return false;
    }
    CloseHandle(information.hProcess);
    CloseHandle(information.hThread);
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        Sleep(25);
    }
    return false;
}

// The host's name of a Windows path under Wine, in double quotes for a host program line; empty
// quotes when Wine cannot name it.
inline std::string hostPath(const std::string& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    std::string text;
    if (unixName) {
        const std::wstring wide(path.begin(), path.end());
        char* name = unixName(wide.c_str());
        if (name) {
            text = name;
            HeapFree(GetProcessHeap(), 0, name);
        }
    }
    return "\"" + text + "\"";
}

// Makes `link` a symbolic link to `target` (a file or a directory). False when the platform refused.
inline bool makeSymbolicLink(const std::string& link, const std::string& target, bool directory) {
    if (!onWine()) {
        return CreateSymbolicLinkA(link.c_str(), target.c_str(),
                                   directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) != 0;
    }
    return runOnHost("/bin/ln -s " + hostPath(target) + " " + hostPath(link),
                     [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

}  // namespace testsupport
