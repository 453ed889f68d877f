/*
 * Runs the package through ExecuteInstallation, asking for the log path only at that moment and
 * using an empty one without a callback; the two progress calls only write log records.
 */
#include "MsiInstallation.h"

#include "ExecuteInstallation.h"
#include "log/Logger.h"

namespace online {

void MsiInstallation::startProgress(bool interactive) {
    LOG_INFO("Stand-in ProgressController " << (interactive ? "started" : "created"));
}

int MsiInstallation::executeInstallation(const std::string& packagePath, const std::string& commandLine) {
    return ExecuteInstallation(msiLogPath_ ? msiLogPath_() : std::string(), packagePath, commandLine,
                               nullptr);
}

void MsiInstallation::stopProgress() { LOG_INFO("Stand-in ProgressController::stop"); }

}  // namespace online
