/*
 * Reports a failed assertion to the log and to stderr, then aborts the process, so control does
 * not return to the caller.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform.h"
#include "log/Logger.h"

namespace ipc {
namespace detail {

void assertionFailed(const char* condition, const SourceLocation& location) {
    const std::string text = std::string("Assertion failed: ") + condition;
    Logger::instance().writeRecord(text, LogLevel::Error, location);
    std::fprintf(stderr, "%s(%d) at %s(): %s\n", location.file.c_str(), location.line,
                 location.function.c_str(), text.c_str());
    // Flushed first because abort need not flush.
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail
}  // namespace ipc
