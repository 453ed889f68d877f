#include "ProgressInstallation.h"

#include <exception>
#include <utility>

#include "online/install/ExecuteInstallation.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

ProgressInstallation::ProgressInstallation(ProgressSink& sink, std::function<std::string()> msiLogPath)
    : sink_(sink), msiLogPath_(std::move(msiLogPath)) {}

ProgressInstallation::~ProgressInstallation() { stopProgress(); }

void ProgressInstallation::startProgress(bool interactive) {
    runLogged(MRX_SITE, [&] {
        if (!controller_) controller_ = std::make_unique<ProgressController>(sink_);
        if (interactive) controller_->start();
    });
}

msi::MsiStatus ProgressInstallation::executeInstallation(const std::string& packagePath,
                                                         const std::string& commandLine) {
    return ExecuteInstallation(msiLogPath_ ? msiLogPath_() : std::string(), packagePath, commandLine);
}

void ProgressInstallation::stopProgress() {
    if (!controller_) return;
    controller_->stop();
    controller_.reset();
}

}  // namespace online
