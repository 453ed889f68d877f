#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Runs one other program through CreateProcessA. One object per run, owned by its creator; not
// copyable and not shared between threads. Every step is written to the log.
class Executor {
  public:
    // Thrown plain (undecorated) for an unusable application path.
    class ExecutorError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
    static constexpr std::uint32_t kWaitTimeout = 258;
    static constexpr std::uint32_t kFunctionFailed = 1627;

    // Trims " \t" and one pair of surrounding double quotes. Throws ExecutorError
    // "applicationPath is empty" when nothing is left.
    explicit Executor(const std::string& applicationPath);
    // Closes handles still held; a child that was not waited for keeps running.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Composes the command line from the trimmed arguments: arguments beginning with the program's
    // own path take its quoted form plus the rest; a complete command line beginning with the quoted
    // program is used as given; anything else is appended after one space. Blank arguments change
    // nothing.
    void setArguments(const std::string& arguments);
    void setHidden(bool hidden) noexcept { hidden_ = hidden; }
    void setWait(bool wait) noexcept { wait_ = wait; }
    void setTimeout(std::uint32_t milliseconds) noexcept { timeout_ = milliseconds; }

    // Starts the child; false when CreateProcessA refused (GetLastError tells why).
    bool startExecution();
    // Waits as configured (terminating the child with exit code 1 at the time limit), closes the
    // handles and returns 0 (not waited), the exit code, 258 on time-out or a system error code.
    std::uint32_t finishExecution();
    // startExecution then finishExecution; a failed start returns its system error code.
    std::uint32_t exec();

    const std::string& applicationPath() const noexcept { return applicationPath_; }
    const std::string& arguments() const noexcept { return arguments_; }
    const std::string& commandLine() const noexcept { return commandLine_; }
    bool started() const noexcept { return started_; }
    // The started child's process id, 0 before a start.
    std::uint32_t processId() const noexcept { return processId_; }

    // Starts the program with a window and does not wait: 0, a system error code, or 1627 for an
    // empty path. Never throws.
    static std::uint32_t ExecProcess(const std::string& application, const std::string& arguments);
    // Starts the program hidden and waits without limit: its exit code, a system error code, or 1627
    // for an empty path. Never throws.
    static std::uint32_t ExecProcessWaitForFinish(const std::string& application,
                                                  const std::string& commandLine);
    // Builds with tests take the shell program from this environment variable when it is set.
    static constexpr const char* kTestShellVariable = "QUILL_TEST_DESKTOP_SHELL";
    // Has the desktop shell open the program through a temporary shortcut in the all-users
    // application data folder, so that it runs as the desktop user: 0 once the shell ran, a system
    // error code (3 when that folder is unknown), or 1627 for an empty path. Never throws. Calls
    // must not overlap (they share one shortcut path).
    static std::uint32_t ExecProcessAsDesktopUser(const std::string& applicationPath,
                                                  const std::string& arguments);

  private:
    void closeHandles() noexcept;

    std::string applicationPath_;
    std::string arguments_;
    std::string commandLine_;
    bool hidden_ = false;
    bool wait_ = false;
    std::uint32_t timeout_ = kInfinite;
    bool started_ = false;
    void* process_ = nullptr;
    void* thread_ = nullptr;
    std::uint32_t processId_ = 0;
};
