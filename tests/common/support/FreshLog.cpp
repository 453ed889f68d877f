// Every host test program writes its log to a folder of its own beside the executable, starting on an
// empty file: a log shared by all programs and kept from run to run grew without bound, slowed the
// programs that read it, and let a check pass on a record an earlier run had written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string executablePath() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "fresh log: %s\n", why.c_str());
    std::abort();
}

// Runs before main(): the logger takes its folder from TMPDIR when it is first used, which must be
// after this (share_errors_log_tests checks that it is). Programs that do not link the logger get the
// folder all the same.
const bool kFreshLog = [] {
    const std::string exe = executablePath();
    if (exe.empty()) fail("cannot name the executable");
    const std::string folder = exe + ".logs";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create " + folder);
    if (setenv("TMPDIR", folder.c_str(), 1) != 0) fail("cannot set TMPDIR");
    const std::string log = folder + "/qusched.log";  // Logger::kFileName
    if (std::remove(log.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + log);
    return true;
}();

}  // namespace
