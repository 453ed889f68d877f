// hold_flag_and_run <program> [arguments]: takes the installation flag as a running installer would,
// runs <program> to its end, and prints "exit=<its exit code> flag_kept=<1 when the flag file was
// still there afterwards>". Exit code 0, or 2 when the flag could not be taken or the run failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "installflag/InstallFlag.h"
#include "sysinfo/SysInfo.h"

int main(int argc, char** argv) {
    if (argc < 2 || !acquireInstallFlag()) return 2;
    char folder[MAX_PATH] = {};
    GetUserShellFolder(folder);
    const std::string flag = installFlagPath(folder);
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + "\"" + argv[i] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 2;
    }
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const bool kept = GetFileAttributesA(flag.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::printf("exit=%ld flag_kept=%d\n", static_cast<long>(code), kept ? 1 : 0);
    releaseInstallFlag();
    return 0;
}
