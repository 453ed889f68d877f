/*
 * Formats log records and appends them to one file per process run, in a way that does not let a
 * logging failure reach the code being logged. The free functions and the scope tracer all end in
 * writeRecord, which formats the text once and then offers it to the platform layer a bounded
 * number of times. When the platform refuses the file, the log moves to a fresh one beside it.
 * That replacement is shared by all threads and guarded by a mutex, while the original path stays
 * as constructed.
 */
#include "log/Logger.h"

#include <cstdio>
#include <vector>

#include "log/LogPlatform.h"

const char* logLevelText(LogLevel level) {
    switch (static_cast<int>(level)) {
        case 0:
            return "TRACE";
        case 1:
            return "INFO";
        case 2:
            return "WARNING";
        case 3:
            return "ERROR";
        default:
            return "UNKNOWN";
    }
}

namespace {

// An empty result switches logging off, since writeRecord returns at once for an empty path.
// Exceptions are turned into that result too.
std::string defaultLogPath() {
    std::string directory;
    try {
        directory = logplatform::temporaryDirectory();
    } catch (...) {
        return std::string();
    }
    if (directory.empty()) return std::string();
    return directory + "\\" + Logger::kFileName;
}

// A new, empty log file beside `refused` under a name nobody has taken ("qusched-<pid>-<n>.log"), or
// "" when none of ten could be made.
std::string createFreshLog(const std::string& refused) {
    std::string stem = refused;
    const std::size_t dot = stem.rfind('.');
    // The extension is cut only when no separator follows the dot: "/tmp/a.log" becomes "/tmp/a",
    // but "/tmp.d/log" keeps its dot, which belongs to the folder.
    if (dot != std::string::npos && stem.find_first_of("\\/", dot) == std::string::npos) stem.erase(dot);
    for (int k = 0; k < 10; ++k) {
        const std::string candidate =
            stem + "-" + std::to_string(logplatform::processId()) + "-" + std::to_string(k) + ".log";
        if (logplatform::createNewFile(candidate)) return candidate;
    }
    return std::string();
}

}  // namespace

Logger& Logger::instance() {
    // Built on first use, so the temporary directory is looked up once and later changes to it
    // have no effect.
    static Logger logger(defaultLogPath());
    return logger;
}

Logger::Logger(std::string path, LogLevel threshold) : path_(std::move(path)), threshold_(threshold) {}

const std::string& Logger::processName() {
    static const std::string name = [] {
        // Caught inside the initializer, so a failed lookup settles on "Unknown" for good; an
        // exception leaving it would make each later call try again.
        try {
            return logplatform::executableBaseName();
        } catch (...) {
            return std::string("Unknown");
        }
    }();
    return name;
}

std::string Logger::formatRecord(const logplatform::LocalTime& time, const std::string& processName,
                                 unsigned processId, unsigned threadId, const std::string& file, int line,
                                 const std::string& function, LogLevel level, const std::string& message) {
    static const char* const kFormat =
        "[%04u/%02u/%02u %02u:%02u:%02u.%03u, %s (PID: %u, TID: %u), %s:%u (%s)]\n\t%s: %s\n";
    const std::string fileName = srcloc::baseName(file);
    const auto print = [&](char* buffer, std::size_t size) {
        return std::snprintf(buffer, size, kFormat, time.year, time.month, time.day, time.hour, time.minute,
                             time.second, time.millisecond, processName.c_str(), processId, threadId,
                             fileName.c_str(), static_cast<unsigned>(line), function.c_str(),
                             logLevelText(level), message.c_str());
    };
    // The first pass only measures, so a message of whatever length fits. The buffer has one more
    // byte for the terminator, which the returned string leaves out.
    const int length = print(nullptr, 0);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    print(buffer.data(), buffer.size());
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void Logger::writeRecord(const std::string& message, LogLevel level, const std::string& file, int line,
                         const std::string& function) const {
    if (path_.empty()) return;
    try {
        const std::string record =
            formatRecord(logplatform::now(), processName(), logplatform::processId(), logplatform::threadId(),
                         file, line, function, level, message);
        std::string target = path();
        // A busy file is tried again after a pause, a refused one is swapped for its replacement
        // without a pause; both use up an attempt. When the attempts run out the record is
        // dropped.
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            const logplatform::AppendResult result = logplatform::appendRecord(target, record);
            if (result == logplatform::AppendResult::Written) return;
            if (result == logplatform::AppendResult::Refused) {
                target = replaceRefused(target);
                if (target.empty()) return;
                continue;
            }
            logplatform::sleepOneMillisecond();
        }
    } catch (...) {
        // Logging never fails visibly.
    }
}

// Returns a copy taken under the lock, because another thread may be assigning replacement_ at the
// same time.
std::string Logger::path() const {
    std::lock_guard<std::mutex> lock(replacementLock_);
    return replacement_.empty() ? path_ : replacement_;
}

std::string Logger::replaceRefused(const std::string& refused) const {
    std::lock_guard<std::mutex> lock(replacementLock_);
    const std::string& current = replacement_.empty() ? path_ : replacement_;
    // If two threads are refused on the same file, the first creates the replacement and the
    // second, finding that the current path has already changed, takes that one instead of making
    // another.
    if (current != refused) return current;  // another thread moved the log aside meanwhile
    // A folder where every new file is refused too must not fill up with fresh logs.
    if (replacements_ >= kOpenAttempts) return std::string();
    // Counted before the file is made, so failed tries use up the limit as well.
    ++replacements_;
    const std::string fresh = createFreshLog(refused);
    if (fresh.empty()) return fresh;
    replacement_ = fresh;
    static const std::string file = srcloc::withoutExtension(__FILE__);
    // Goes straight to the platform layer: writeRecord would call path(), which takes
    // replacementLock_, and this thread already holds it.
    logplatform::appendRecord(
        fresh, formatRecord(logplatform::now(), processName(), logplatform::processId(),
                            logplatform::threadId(), file, __LINE__, "Logger::writeRecord", LogLevel::Warning,
                            "The log [" + refused +
                                "] is a link or a file with more than one name; not written through it. "
                                "The log goes on in [" +
                                fresh + "]"));
    return fresh;
}

// The place in these records is this function's own, not the caller's.
void logit(const std::string& text) {
    static const std::string file = srcloc::withoutExtension(__FILE__);
    Logger::instance().writeRecord(text, LogLevel::Info, file, __LINE__, "logit");
}

void logit(const char* text) { logit(std::string(text ? text : "")); }

void logCaughtException(const std::exception& error, const SourceLocation& location) {
    Logger::instance().writeRecord(std::string("Exception with message '") + error.what() + "' caught",
                                   LogLevel::Error, location);
}

void logUnknownException(const SourceLocation& location) {
    Logger::instance().writeRecord("Unknown exception caught", LogLevel::Error, location);
}

// Whether to trace is settled once here and kept, so an "Entering" record gets its "Exiting"
// partner even if the threshold changes in between. Trace is 0, the lowest level, so a threshold
// of Info or above turns both off. writeRecord itself does not look at the threshold.
ScopeTracer::ScopeTracer(const Logger& logger, const std::string& file, int line, const std::string& function,
                         const std::string& scopeName)
    : logger_(logger),
      enabled_(static_cast<int>(logger.threshold()) <= static_cast<int>(LogLevel::Trace)),
      file_(file),
      line_(line),
      function_(function),
      scopeName_(scopeName) {
    if (enabled_) logger_.writeRecord("Entering " + scopeName_, LogLevel::Trace, file_, line_, function_);
}

ScopeTracer::~ScopeTracer() {
    if (!enabled_) return;
    logger_.writeRecord("Exiting " + scopeName_ + " (entered at " + srcloc::baseName(file_) + ":" +
                            std::to_string(line_) + ")",
                        LogLevel::Trace, file_, 0, function_);
}
