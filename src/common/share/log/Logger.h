#pragma once

#include <exception>
#include <mutex>
#include <string>

#include "errors/SourceLocation.h"
#include "errors/TextStream.h"
#include "log/LogLevel.h"
#include "log/LogPlatform.h"

// The process-wide plain-text log "qusched.log" in the user's temporary directory. Records are
// appended under an exclusive open that is retried ten times 1 ms apart, so that writers of this and
// other processes never interleave; a record that still cannot be written is dropped silently.
// The temporary directory is the user's to write while the installer may run elevated, so the log is
// never written through a link: when the name turns out to be a link or a file with more than one
// name, or its folder is no longer the one the first record found, the log goes on in a fresh file
// beside it, whose first record says so. Thread-safe; the only
// in-process lock guards the name the records go to.
class Logger {
  public:
    static constexpr const char* kFileName = "qusched.log";
    static constexpr int kOpenAttempts = 10;

    // The one process-wide logger, constructed during static initialisation.
    static Logger& instance();

    // A logger writing to `path`; "" disables writing. For the process-wide one and for tests.
    explicit Logger(std::string path, LogLevel threshold = LogLevel::Trace);

    LogLevel threshold() const noexcept { return threshold_; }
    // Where the records go now: the path given, or the fresh file that replaced it.
    std::string path() const;

    // Formats and appends one record. Never throws for file trouble.
    void writeRecord(const std::string& message, LogLevel level, const std::string& file, int line,
                     const std::string& function) const;
    void writeRecord(const std::string& message, LogLevel level, const SourceLocation& location) const {
        writeRecord(message, level, location.file, location.line, location.function);
    }

    // The record text for the given moment and writer, exactly as it goes to the file (LF line ends).
    static std::string formatRecord(const logplatform::LocalTime& time, const std::string& processName,
                                    unsigned processId, unsigned threadId, const std::string& file, int line,
                                    const std::string& function, LogLevel level, const std::string& message);

    // Base name of the executable computed once; "Unknown" when it could not be had.
    static const std::string& processName();

  private:
    // Moves the log aside from `refused` to a fresh file and says so there; "" when none could be made.
    std::string replaceRefused(const std::string& refused) const;

    std::string path_;
    LogLevel threshold_;
    mutable std::mutex replacementLock_;
    mutable std::string replacement_;
    mutable int replacements_ = 0;
};

// The plain INFO entry point; records carry the function name "logit".
void logit(const char* text);
void logit(const std::string& text);

// For catch clauses of code that must not let a failure escape.
void logCaughtException(const std::exception& error, const SourceLocation& location);
void logUnknownException(const SourceLocation& location);

// Writes "Entering <scope>" when built and "Exiting <scope> (entered at <file>:<line>)" when destroyed.
class ScopeTracer {
  public:
    ScopeTracer(const Logger& logger, const std::string& file, int line, const std::string& function,
                const std::string& scopeName);
    ~ScopeTracer();
    ScopeTracer(const ScopeTracer&) = delete;
    ScopeTracer& operator=(const ScopeTracer&) = delete;

  private:
    const Logger& logger_;
    bool enabled_;
    std::string file_;
    int line_;
    std::string function_;
    std::string scopeName_;
};

// LOG_INFO("Old QVM found: " << version): the message is only built when the level passes the threshold.
#define LOG_AT(level, streamed)                                                    \
    do {                                                                           \
        const ::Logger& mrxLogger_ = ::Logger::instance();                         \
        if (static_cast<int>(level) >= static_cast<int>(mrxLogger_.threshold())) { \
            ::TextStream mrxText_;                                                 \
            mrxText_ << streamed;                                                  \
            mrxLogger_.writeRecord(mrxText_.str(), level, MRX_HERE);               \
        }                                                                          \
    } while (0)
#define LOG_TRACE(streamed) LOG_AT(::LogLevel::Trace, streamed)
#define LOG_INFO(streamed) LOG_AT(::LogLevel::Info, streamed)
#define LOG_WARNING(streamed) LOG_AT(::LogLevel::Warning, streamed)
#define LOG_ERROR(streamed) LOG_AT(::LogLevel::Error, streamed)

#define MRX_CONCAT_INNER(a, b) a##b
#define MRX_CONCAT(a, b) MRX_CONCAT_INNER(a, b)
// Traces entry and exit of the enclosing function under its qualified name.
#define MRX_TRACE_SCOPE()                                                       \
    const ::SourceLocation MRX_CONCAT(mrxScopeAt_, __LINE__) = MRX_HERE;        \
    ::ScopeTracer MRX_CONCAT(mrxScope_, __LINE__)(                              \
        ::Logger::instance(), MRX_CONCAT(mrxScopeAt_, __LINE__).file, __LINE__, \
        MRX_CONCAT(mrxScopeAt_, __LINE__).function, MRX_CONCAT(mrxScopeAt_, __LINE__).function)
