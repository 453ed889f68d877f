// Every test program writes its log to a folder of its own (beside the executable natively, in the
// prefix's temporary folder under Wine), starting on an
// empty file: a log shared by all programs and kept from run to run grew without bound, slowed the
// programs that read it, and let a check pass on a record an earlier run had written. A second run
// of a program with other settings, which ctest may start beside the first, names its own folder in
// QUILL_TEST_LOG_NAME.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "fresh log: %s\n", why.c_str());
    std::abort();
}

std::string folderName(const std::string& executable) {
    const char* variant = std::getenv("QUILL_TEST_LOG_NAME");
    return executable + (variant && *variant ? std::string(".") + variant : std::string()) + ".logs";
}

#ifdef _WIN32
// The logger's folder is the temporary one, which GetTempPath takes from TMP first. Under Wine the
// folder goes in the prefix's own temporary folder, which every test run makes afresh: Wine reuses
// process ids, so scratch folders named after them (and links Wine cannot remove) would otherwise
// meet a later run's tests in a folder kept beside the executable.
void useFreshFolder() {
    char exe[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) fail("cannot name the executable");
    char temp[MAX_PATH + 1] = {};
    const DWORD tempLength = GetTempPathA(sizeof(temp), temp);
    if (tempLength == 0 || tempLength >= sizeof(temp)) fail("cannot name the temporary folder");
    const std::string path(exe, length);
    const std::string folder =
        std::string(temp, tempLength) + folderName(path.substr(path.find_last_of("\\/") + 1));
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        fail("cannot create " + folder);
    if (!SetEnvironmentVariableA("TMP", folder.c_str()) || !SetEnvironmentVariableA("TEMP", folder.c_str()))
        fail("cannot set TMP");
    const std::string log = folder + "\\qusched.log";  // Logger::kFileName
    if (!DeleteFileA(log.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) fail("cannot remove " + log);
}
#else
// The logger's folder is TMPDIR.
void useFreshFolder() {
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) fail("cannot name the executable");
    const std::string folder = folderName(std::string(exe, static_cast<std::size_t>(length)));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create " + folder);
    if (setenv("TMPDIR", folder.c_str(), 1) != 0) fail("cannot set TMPDIR");
    const std::string log = folder + "/qusched.log";  // Logger::kFileName
    if (std::remove(log.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + log);
}
#endif

// Runs before main(): the logger takes its folder when it is first used, which must be after this
// (share_errors_log_tests checks that it is). Programs that do not link the logger get the folder all
// the same.
const bool kFreshLog = [] {
    useFreshFolder();
    return true;
}();

}  // namespace
