#pragma once

// Helpers shared by the Windows foundation tests: this process's log records, scratch folders and
// links made the way the platform allows.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SymbolicLink.h"
#include "log/Logger.h"

namespace testsupport {

// Every test process logs into, and works in, a temporary folder of its own: the test processes of a
// run would otherwise contend for one log file, and a record that loses that contention is dropped.
// Set before main, so before the log first asks for its folder.
inline const bool kPrivateTemporaryFolder = [] {
    char buffer[MAX_PATH + 1] = {};
    std::string folder(buffer, GetTempPathA(sizeof(buffer), buffer));
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    folder += "\\qtest-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
    return true;
}();

struct LogRecord {
    std::string function;
    std::string level;
    std::string message;
};

// The records this process appended to the log after the watch was made. Programs the test starts
// may write to the same log, so records are told apart by process id.
class LogWatch {
  public:
    LogWatch() : start_(fileSize()) {}

    std::vector<LogRecord> records() const {
        std::ifstream in(Logger::instance().path(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        std::stringstream content;
        content << in.rdbuf();
        const std::string marker = "(PID: " + std::to_string(GetCurrentProcessId()) + ",";
        std::vector<LogRecord> result;
        std::string line;
        bool mine = false;
        std::string function;
        while (std::getline(content, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[' && line.find("(PID: ") != std::string::npos) {
                mine = line.find(marker) != std::string::npos;
                const std::size_t open = line.rfind(" (");
                function =
                    open == std::string::npos ? std::string() : line.substr(open + 2, line.size() - open - 4);
                continue;
            }
            if (!mine || line.size() < 2 || line[0] != '\t') continue;
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            result.push_back({function, line.substr(1, colon - 1), line.substr(colon + 2)});
            mine = false;
        }
        return result;
    }

    // The messages of the records at `level` ("TRACE", "INFO", "WARNING", "ERROR"), in order.
    std::vector<std::string> messages(const std::string& level) const {
        std::vector<std::string> result;
        for (const LogRecord& record : records()) {
            if (record.level == level) result.push_back(record.message);
        }
        return result;
    }

    bool contains(const std::string& level, const std::string& message) const {
        for (const std::string& text : messages(level)) {
            if (text == message) return true;
        }
        return false;
    }

    bool containsPrefix(const std::string& level, const std::string& prefix) const {
        for (const std::string& text : messages(level)) {
            if (text.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

  private:
    static unsigned long long fileSize() {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExA(Logger::instance().path().c_str(), GetFileExInfoStandard, &data)) return 0;
        return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    unsigned long long start_;
};

inline std::string temporaryFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof(buffer), buffer);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text;
}

// A new empty folder under the temporary folder, unique to this process and name.
inline std::string scratchFolder(const std::string& name) {
    const std::string path =
        temporaryFolder() + "\\qtest-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

// The directory holding the running test executable (fixtures are built beside it).
inline std::string executableFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, length);
    return path.substr(0, path.find_last_of("\\/"));
}

inline void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testsupport
