// The logger's Windows side. Compiled into the platform-neutral library of the Windows build, since
// the logger itself lives there.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/SourceLocation.h"
#include "log/LogPlatform.h"

namespace logplatform {

LocalTime now() {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

unsigned processId() { return GetCurrentProcessId(); }

unsigned threadId() { return GetCurrentThreadId(); }

// A length equal to the buffer size means the path was cut, so the buffer doubles and the call is
// repeated: 260, 520 and so on up to 33280, where it gives up.
std::string executableBaseName() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("GetModuleFileName(NULL) failed");
        if (length < buffer.size()) return srcloc::baseName(std::string(buffer.data(), length));
        if (buffer.size() >= 32768) throw std::runtime_error("GetModuleFileName(NULL) failed");
        buffer.resize(buffer.size() * 2);
    }
}

std::string temporaryDirectory() {
    char buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathA(sizeof(buffer), buffer);
    // When the buffer is too small the call returns the size it needs, so a length that does not
    // fit is a failure too. Callers get an empty string.
    if (length == 0 || length >= sizeof(buffer)) return std::string();
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text;
}

namespace {

std::string finalPathOf(HANDLE handle) {
    char buffer[MAX_PATH * 4] = {};
    const DWORD length =
        GetFinalPathNameByHandleA(handle, buffer, sizeof(buffer), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length == 0 || length >= sizeof(buffer) ? std::string() : std::string(buffer, length);
}

// The log's folder's final path and the log's name; "" when the folder gives none.
std::string finalPathInFolder(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    const std::string folderPath =
        separator == std::string::npos ? std::string(".") : path.substr(0, separator);
    const HANDLE folder = CreateFileA(folderPath.empty() ? "\\" : folderPath.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return std::string();
    const std::string folderFinal = finalPathOf(folder);
    CloseHandle(folder);
    if (folderFinal.empty()) return folderFinal;
    return folderFinal + "\\" + (separator == std::string::npos ? path : path.substr(separator + 1));
}

// The final path the log must have, taken from its folder the first time a path is written and kept
// for the process (asking the folder costs about as much as the write itself under Wine). Not kept
// while the folder gives none, so that it is asked again. Taken before the log is opened, so that the
// other writers wait no longer for it. Never destroyed: records are written until the process ends,
// static destructors included.
std::mutex& keptLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::map<std::string, std::string>& kept() {
    static std::map<std::string, std::string>* const paths = new std::map<std::string, std::string>;
    return *paths;
}

std::string expectedFinalPath(const std::string& path) {
    {
        const std::lock_guard<std::mutex> guard(keptLock());
        const auto found = kept().find(path);
        if (found != kept().end()) return found->second;
    }
    const std::string expected = finalPathInFolder(path);
    if (expected.empty()) return expected;
    const std::lock_guard<std::mutex> guard(keptLock());
    return kept().emplace(path, expected).first->second;
}

// The folder's final path asked again, kept in place of the old one. This Wine's answer for a folder
// can change while a fresh prefix's services start (a run's first records come then), so a log whose
// final path is not the kept one is judged against the folder's answer of now, as for its first record.
std::string refreshedFinalPath(const std::string& path) {
    const std::string expected = finalPathInFolder(path);
    const std::lock_guard<std::mutex> guard(keptLock());
    if (expected.empty()) {
        kept().erase(path);
    } else {
        kept()[path] = expected;
    }
    return expected;
}

// Whether the opened file is the plain file with one name that the path names. Windows opens a link
// itself under FILE_FLAG_OPEN_REPARSE_POINT, and shows it as a reparse point; Wine opens what a host
// link points at and shows that as a plain file, so the file's final path must also be the expected
// one. Where final paths cannot be had, the handle's own answer decides. The attributes and the count
// of names come from two narrow queries: GetFileInformationByHandle also asks the volume's serial,
// which under Wine costs several times the whole write.
bool isPlainFileAt(HANDLE file, const std::string& path, const std::string& expected) {
    FILE_ATTRIBUTE_TAG_INFO attributes{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &attributes, sizeof(attributes)) ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard))) {
        return false;
    }
    if ((attributes.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        standard.Directory || standard.NumberOfLinks != 1) {
        return false;
    }
    if (expected.empty()) return true;
    const std::string actual = finalPathOf(file);
    if (actual.empty() || lstrcmpiA(actual.c_str(), expected.c_str()) == 0) return true;
    const std::string now = refreshedFinalPath(path);
    return now.empty() || lstrcmpiA(actual.c_str(), now.c_str()) == 0;
}

HANDLE openLog(const std::string& path, DWORD disposition) {
    return CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

AppendResult appendRecord(const std::string& path, const std::string& record) {
    const std::string expected = expectedFinalPath(path);
    const HANDLE file = openLog(path, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return AppendResult::Busy;
    if (!isPlainFileAt(file, path, expected)) {
        CloseHandle(file);
        return AppendResult::Refused;
    }
    // Text mode from here on, so that the line feeds are stored as CR LF; closing the descriptor
    // closes the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_APPEND | _O_TEXT);
    if (fd < 0) {
        CloseHandle(file);
        return AppendResult::Busy;
    }
    _write(fd, record.data(), static_cast<unsigned>(record.size()));
    _close(fd);
    return AppendResult::Written;
}

bool createNewFile(const std::string& path) {
    const HANDLE file = openLog(path, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// One millisecond is the minimum asked for; the system timer may make it longer.
void sleepOneMillisecond() { Sleep(1); }

}  // namespace logplatform
