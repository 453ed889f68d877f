#include "Executor.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "DesktopShortcut.h"
#include "files/FileUtils.h"
#include "errors/HandleClosers.h"
#include "errors/SysError.h"
#include "sysinfo/SysInfo.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

const char* const kBlanks = " \t";

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

Executor::Executor(const std::string& applicationPath)
    : applicationPath_(tstrings::trim(applicationPath, kBlanks)) {
    if (applicationPath_.empty()) {
        LOG_ERROR("Executor: applicationPath is empty");
        throw ExecutorError("applicationPath is empty");
    }
    if (applicationPath_.size() >= 2 && applicationPath_.front() == '"' && applicationPath_.back() == '"') {
        applicationPath_ = applicationPath_.substr(1, applicationPath_.size() - 2);
    }
    // The path is quoted because a child splits its command line at blanks; without quotes C:\My
    // Tools\a.exe would arrive as two arguments.
    commandLine_ = quoted(applicationPath_);
}

Executor::~Executor() { closeHandles(); }

// Clearing the members lets this run twice, as when the destructor follows finishExecution;
// closing a handle does not end the child.
void Executor::closeHandles() noexcept {
    closeHANDLE(process_);
    closeHANDLE(thread_);
    process_ = nullptr;
    thread_ = nullptr;
}

// With the program C:\a.exe, the arguments C:\a.exe /s match at position 0 and "C:\a.exe" /s at
// position 1; /s alone does not match and is appended. All three give "C:\a.exe" /s. The
// comparison is by exact characters, so letter case counts.
void Executor::setArguments(const std::string& arguments) {
    arguments_ = tstrings::trim(arguments, kBlanks);
    if (arguments_.empty()) return;
    const std::size_t position = arguments_.find(applicationPath_);
    if (position == 0) {
        commandLine_ = quoted(applicationPath_) + arguments_.substr(applicationPath_.size());
    } else if (position == 1 && arguments_.front() == '"') {
        commandLine_ = arguments_;
    } else {
        // Appends to the line built so far, so a second call adds to the arguments of the first.
        commandLine_ += " " + arguments_;
    }
}

bool Executor::startExecution() {
    LOG_INFO("Executor.exec(): " << commandLine_);
    // Releases what an earlier start left, so that a failed start leaves no stale handle or
    // process id behind.
    closeHandles();
    processId_ = 0;
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information;
    std::memset(&information, 0, sizeof(information));
    DWORD flags = 0;
    if (hidden_) {
        // SW_HIDE applies to the program's first window and takes effect just with
        // STARTF_USESHOWWINDOW; CREATE_NO_WINDOW keeps a console program from getting a console
        // window.
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        flags |= CREATE_NO_WINDOW;
    }
    std::vector<char> writable(commandLine_.begin(), commandLine_.end());
    writable.push_back('\0');
    // The separate program path spares Windows from guessing where it ends in the command line;
    // FALSE keeps the child from inheriting handles.
    const BOOL created = CreateProcessA(applicationPath_.c_str(), writable.data(), nullptr, nullptr, FALSE,
                                        flags, nullptr, nullptr, &startup, &information);
    // exec reads GetLastError after this return, so no call that could change it belongs in
    // between.
    if (!created) return false;
    process_ = information.hProcess;
    thread_ = information.hThread;
    processId_ = information.dwProcessId;
    return true;
}

std::uint32_t Executor::finishExecution() {
    if (process_ == nullptr || process_ == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        LOG_SYSTEM_FAILURE("Executor.finishExecution()", code);
        return code;
    }
    // Stays 0 without a wait, when the child's own outcome is still unknown.
    std::uint32_t result = 0;
    if (wait_) {
        const DWORD waited = WaitForSingleObject(process_, timeout_);
        LOG_INFO("Executor.finishExecution(): WaitForSingleObject exited with code "
                 << static_cast<unsigned long>(waited));
        if (waited == WAIT_TIMEOUT) {
            LOG_INFO("Executor.finishExecution(): The timeout is elapsed. Terminating Process.");
            // Ends this process alone, not ones it started; the caller gets kWaitTimeout instead
            // of exit code 1.
            TerminateProcess(process_, 1);
            result = kWaitTimeout;
        } else {
            DWORD exitCode = 0;
            if (GetExitCodeProcess(process_, &exitCode)) {
                result = exitCode;
            } else {
                result = GetLastError();
                LOG_SYSTEM_FAILURE("Executor.finishExecution(): GetExitCodeProcess()", result);
            }
            LOG_INFO("Executor.finishExecution(): ExitCode = " << result);
            if (result != 0)
                LOG_SYSTEM_FAILURE("Executor.finishExecution(): Process execution ", GetLastError());
        }
    }
    closeHandles();
    return result;
}

std::uint32_t Executor::exec() {
    started_ = startExecution();
    if (started_) return finishExecution();
    // Read before logging, which may itself change the last error.
    const DWORD code = GetLastError();
    LOG_SYSTEM_FAILURE("Executor.exec(): CreateProcess", code);
    return code;
}

std::uint32_t Executor::ExecProcess(const std::string& application, const std::string& arguments) {
    // Hand-written: an ExecutorError gets its own record before the general pair.
    try {
        Executor executor(application);
        executor.setArguments(arguments);
        executor.setHidden(false);
        executor.setWait(false);
        return executor.exec();
    } catch (const ExecutorError& error) {
        LOG_ERROR("ExecutorError in Executor::ExecProcess " << error.what());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return kFunctionFailed;
}

std::uint32_t Executor::ExecProcessWaitForFinish(const std::string& application,
                                                 const std::string& commandLine) {
    // Hand-written: an ExecutorError gets its own record before the general pair.
    try {
        Executor executor(application);
        executor.setArguments(commandLine);
        executor.setTimeout(kInfinite);
        executor.setHidden(true);
        executor.setWait(true);
        return executor.exec();
    } catch (const ExecutorError& error) {
        LOG_ERROR("ExecutorError in Executor::ExecProcessWaitForFinish " << error.what());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return kFunctionFailed;
}

std::uint32_t Executor::ExecProcessAsDesktopUser(const std::string& applicationPath,
                                                 const std::string& arguments) {
    MRX_TRACE_SCOPE();
    return loggedOr(MRX_SITE, kFunctionFailed, [&]() -> std::uint32_t {
        const std::string application = tstrings::trim(applicationPath, kBlanks);
        if (application.empty()) {
            LOG_ERROR("ExecProcessAsDesktopUser: appPath is empty");
            return kFunctionFailed;
        }
        const std::string shellFolder =
            SysInfo::isWow64() ? SysInfo::getSystemDir() : SysInfo::getWindowsDir();
        std::string shellProgram = FileUtils::join(shellFolder, "explorer.exe ");
#ifdef QUILL_TEST_DESKTOP_SHELL
        // Test builds only: under headless Wine the desktop shell never returns, so scenarios name a
        // shell of their own that records the shortcut and exits.
        char testShell[MAX_PATH] = {};
        const DWORD testShellLength = GetEnvironmentVariableA(kTestShellVariable, testShell, MAX_PATH);
        if (testShellLength > 0 && testShellLength < MAX_PATH) shellProgram = testShell;
#endif
        std::string workRoot;
        try {
            workRoot = SysInfo::getCommonAppDataDir();
        } catch (const std::runtime_error& error) {
            // No fallback to another folder: the shortcut must live where standard users cannot
            // redirect it.
            LOG_ERROR("ExecProcessAsDesktopUser: " << error.what());
            return ERROR_PATH_NOT_FOUND;
        }
        return desktopshell::launchThroughShortcut(shellProgram, workRoot, application, arguments);
    });
}
