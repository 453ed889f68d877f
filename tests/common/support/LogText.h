#pragma once

// The process-wide log as tests read it, in both builds.

#include <fstream>
#include <sstream>
#include <string>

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

// What the log gained after the watch was made.
class Watch {
  public:
    Watch() : start_(text().size()) {}
    std::string appended() const {
        const std::string all = text();
        return all.size() > start_ ? all.substr(start_) : std::string();
    }

  private:
    std::size_t start_;
};

}  // namespace testlog
