// The host build's stand-in for the Windows side of the logger: the same record text, an flock()
// instead of a deny-write share mode, and CR LF written explicitly since POSIX has no text mode.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <stdexcept>

#include "log/LogPlatform.h"

namespace logplatform {

LocalTime now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions; microseconds are cut
    // down to whole milliseconds.
    return {static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
            static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
            static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec),
            static_cast<unsigned>(tv.tv_usec / 1000)};
}

unsigned processId() { return static_cast<unsigned>(getpid()); }

unsigned threadId() { return static_cast<unsigned>(syscall(SYS_gettid)); }

std::string executableBaseName() {
    char buffer[4096];
    // readlink does not terminate what it writes, so the string below is built from the returned
    // length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) throw std::runtime_error("no executable path");
    const std::string path(buffer, static_cast<std::size_t>(length));
    const auto separator = path.find_last_of('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string temporaryDirectory() {
    const char* directory = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. A value made only of separators is stripped down to "", the
    // answer for an unknown directory.
    std::string text = directory && *directory ? directory : "/tmp";
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

namespace {

// The logger joins folder and file name with a backslash, which POSIX would take as part of the
// name, so "/tmp\a.log" has to become "/tmp/a.log" before it is opened.
std::string posixPath(const std::string& path) {
    std::string text = path;
    for (auto& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// Whether `folder` is the folder the first record of `path` found there; the first call for a path
// keeps it. As on Windows, a folder re-pointed after that refuses the log instead of being followed.
// Never destroyed: records are written until the process ends.
bool isKeptFolder(const std::string& path, const struct stat& folder) {
    static std::mutex* const lock = new std::mutex;
    static auto* const kept = new std::map<std::string, std::pair<dev_t, ino_t>>;
    const std::lock_guard<std::mutex> guard(*lock);
    const auto identity = std::make_pair(folder.st_dev, folder.st_ino);
    // emplace leaves an existing entry alone, so the comparison is with the device and inode of
    // the first call for this path; on that first call it compares the identity with itself and
    // holds.
    return kept->emplace(path, identity).first->second == identity;
}

}  // namespace

AppendResult appendRecord(const std::string& path, const std::string& record) {
    const std::string name = posixPath(path);
    const std::size_t separator = name.rfind('/');
    // "/tmp/a.log" splits into "/tmp" and "a.log", "/a.log" into "/" and "a.log", and a bare
    // "a.log" belongs to the current folder. Without the middle case the root would come out as an
    // empty name.
    const std::string folderName = separator == std::string::npos ? std::string(".")
                                   : separator == 0               ? std::string("/")
                                                                  : name.substr(0, separator);
    const std::string leaf = separator == std::string::npos ? name : name.substr(separator + 1);
    // The folder is held open so that the identity check and the openat below concern the same
    // directory, even if its path is pointed elsewhere in between.
    const int folder = open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return AppendResult::Busy;
    struct stat folderStatus {};
    if (fstat(folder, &folderStatus) != 0) {
        close(folder);
        return AppendResult::Busy;
    }
    if (!isKeptFolder(path, folderStatus)) {
        close(folder);
        return AppendResult::Refused;
    }
    const int fd = openat(folder, leaf.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    close(folder);
    // ELOOP is how O_NOFOLLOW reports a link at the name; other failures may pass and are left to
    // the caller's retries.
    if (fd < 0) return errno == ELOOP ? AppendResult::Refused : AppendResult::Busy;
    struct stat status {};
    // Checked on the descriptor rather than the name, so the answer is about the very file that
    // will be written. A link count other than 1 means that the file has a further name or has
    // been unlinked.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        close(fd);
        return AppendResult::Refused;
    }
    // With LOCK_NB a held lock fails at once instead of blocking the logging thread. The lock goes
    // away when the descriptor is closed, so there is no separate unlock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return AppendResult::Busy;
    }
    std::string text;
    text.reserve(record.size() + 8);
    for (char c : record) {
        if (c == '\n') text += '\r';
        text += c;
    }
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
    return AppendResult::Written;
}

bool createNewFile(const std::string& path) {
    // O_EXCL makes the test for the name and its creation one step, so two processes trying the
    // same name cannot both succeed.
    const int fd = open(posixPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void sleepOneMillisecond() { usleep(1000); }

}  // namespace logplatform
