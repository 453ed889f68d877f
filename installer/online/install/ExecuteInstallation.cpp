/*
 * Runs a package through the Windows Installer and turns every outcome of that run into a status
 * number. The shorter overload creates the message callback and passes it to the longer one, which
 * builds the request, runs it and logs what was thrown.
 */
#include "ExecuteInstallation.h"

#include "InstallCallback.h"

#include <exception>
#include <memory>

#include "Msi.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

namespace {
const int kInstallFailure = 1603;  // ERROR_INSTALL_FAILURE
}

int ExecuteInstallation(const std::string& msiLogPath, const std::string& packagePath,
                        const std::string& commandLine, msi::Callback* callback) {
    // Starts as a failure and becomes 0 only after installProduct has returned, so an exception at
    // any earlier step leaves 1603.
    int status = kInstallFailure;
    try {
        try {
            msi::ActionData request = msi::ActionData::installRequest(packagePath);
            request.extraCommandLine = commandLine;
            request.callback = callback;
            request.logPath = msiLogPath;
            msi::installProduct(request);
            status = 0;
        } catch (const msi::Error& error) {
            // A failure must never read as success, so a status-less error keeps the general failure.
            if (error.status() != 0) {
                status = static_cast<int>(error.status());
            }
            // Rethrown so that the outer handlers do the logging for all errors; the status taken
            // above survives. An error with status 1618 returns 1618, one with status 0 returns
            // 1603.
            throw;
        }
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return status;
}

int ExecuteInstallation(const std::string& msiLogPath, const std::string& packagePath,
                        const std::string& commandLine) {
    std::unique_ptr<InstallCallback> callback;
    try {
        callback = std::make_unique<InstallCallback>();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return kInstallFailure;
    }
    // The callback is only lent: it stays owned here until the run has returned.
    return ExecuteInstallation(msiLogPath, packagePath, commandLine, callback.get());
}
