#pragma once

// A symbolic link made the way the platform allows, apart from TestSupport.h so that a test program
// may use it without taking that header's private temporary folder (which moves the log).
#include <windows.h>

#include <string>

namespace testsupport {

// Makes `link` a symbolic link to `target` (a file or a directory). Under Wine the link is a host
// link, which Windows programs see as a reparse point; on Windows it is a native symbolic link.
// False when the platform refused.
inline bool makeSymbolicLink(const std::string& link, const std::string& target, bool directory) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    if (!unixName) {
        return CreateSymbolicLinkA(link.c_str(), target.c_str(),
                                   directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) != 0;
    }
    const auto toUnix = [&](const std::string& path) {
        std::wstring wide(path.begin(), path.end());
        char* name = unixName(wide.c_str());
        std::string text = name ? name : "";
        if (name) HeapFree(GetProcessHeap(), 0, name);
        return text;
    };
    std::string command = "/bin/ln -s \"" + toUnix(target) + "\" \"" + toUnix(link) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &information)) {
        return false;
    }
    CloseHandle(information.hProcess);
    CloseHandle(information.hThread);
    // Wine cannot wait for a host program, so watch for its result instead.
    for (int i = 0; i < 400; ++i) {
        if (GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(25);
    }
    return false;
}

}  // namespace testsupport
