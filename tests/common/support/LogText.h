#pragma once

// The process-wide log as tests read it, in both builds.

#include <fstream>
#include <sstream>
#include <string>

#include "log/LogPlatform.h"
#include "log/Logger.h"

namespace testlog {

// The log file's path as this build's file functions take it: the logger names its folder with the
// Windows separator, which the native build's writer turns into "/".
inline std::string path() {
    std::string path = Logger::instance().path();
#ifndef _WIN32
    for (auto& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

// The whole log as stored (CR LF line ends).
inline std::string text() {
    std::ifstream in(path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The records of this process that the log gained after the watch was made, as stored. A program
// the test starts may write to the same file meanwhile; its records are left out.
class Watch {
  public:
    Watch() : start_(text().size()) {}
    std::string appended() const {
        const std::string all = text();
        if (all.size() <= start_) return std::string();
        const std::string added = all.substr(start_);
        const std::string marker = "(PID: " + std::to_string(logplatform::processId()) + ",";
        std::string own;
        for (std::size_t start = 0; start < added.size();) {
            const std::size_t next = added.find("\r\n[", start);
            const std::size_t end = next == std::string::npos ? added.size() : next + 2;
            const std::string record = added.substr(start, end - start);
            if (record.substr(0, record.find('\n')).find(marker) != std::string::npos) own += record;
            start = end;
        }
        return own;
    }

  private:
    std::size_t start_;
};

}  // namespace testlog
