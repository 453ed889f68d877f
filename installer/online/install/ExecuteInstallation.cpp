#include "ExecuteInstallation.h"

#include "progress/InstallCallback.h"

#include <exception>
#include <memory>

#include "msi/Msi.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

using msi::MsiStatus;

MsiStatus ExecuteInstallation(const std::string& msiLogPath, const std::string& packagePath,
                              const std::string& commandLine, msi::Callback* callback) {
    try {
        msi::ActionData request = msi::ActionData::installRequest(packagePath);
        request.extraCommandLine = commandLine;
        request.callback = callback;
        request.logPath = msiLogPath;
        msi::installProduct(request);
        return MsiStatus::Success;
    } catch (const msi::Error& error) {
        // Hand-written: the Windows Installer's own status, carried by its error, becomes the result.
        logCaughtException(error, MRX_HERE);
        // A failure must never read as success, so a status-less error keeps the general failure.
        if (error.status() != 0) return static_cast<MsiStatus>(error.status());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return MsiStatus::FatalError;
}

MsiStatus ExecuteInstallation(const std::string& msiLogPath, const std::string& packagePath,
                              const std::string& commandLine) {
    const std::unique_ptr<InstallCallback> callback = loggedOr<std::exception>(
        MRX_SITE, std::unique_ptr<InstallCallback>(), [] { return std::make_unique<InstallCallback>(); });
    if (!callback) return MsiStatus::FatalError;
    return ExecuteInstallation(msiLogPath, packagePath, commandLine, callback.get());
}
