// The logger's Windows side. Compiled into the platform-neutral library of the Windows build, since
// the logger itself lives there.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <stdexcept>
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

// Opens and closes the file for every record. Other writers are denied meanwhile, so the open
// fails while another holds the file for writing, and false is returned. Text mode turns "\n" into
// "\r\n".
bool appendRecord(const std::string& path, const std::string& record) {
    int fd = -1;
    if (_sopen_s(&fd, path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT, _SH_DENYWR,
                 _S_IREAD | _S_IWRITE) != 0 ||
        fd < 0) {
        return false;
    }
    _write(fd, record.data(), static_cast<unsigned>(record.size()));
    _close(fd);
    return true;
}

// One millisecond is the minimum asked for; the system timer may make it longer.
void sleepOneMillisecond() { Sleep(1); }

}  // namespace logplatform
