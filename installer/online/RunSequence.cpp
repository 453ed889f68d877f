#include "RunSequence.h"

#include <exception>

#include "ExitCodes.h"
#include "resources/StringIds.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

namespace online {

RunSequence::RunSequence(Services& services, OwnBundle bundle) : s_(services), bundle_(bundle) {}

ExitCode RunSequence::run(const std::wstring& commandLine) {
    const auto ends = [](Next next) { return next != Next::Continue; };
    Next next = Next::Continue;
    // Hand-written: the last resort of the run, whose failure path ends the run through its own step.
    try {
        // The order of an installation; the first phase that ends the run says how.
        ends(next = startUp(commandLine)) || ends(next = readOptions()) ||
            ends(next = handleTestSwitches()) || ends(next = checkBeforeDownload()) ||
            ends(next = startDownloadAndWelcome()) || ends(next = finishDownload()) ||
            ends(next = verifyDownload()) || ends(next = screensAndPartnerOffer()) ||
            ends(next = prepareInstallation()) || ends(next = install());
        if (next == Next::ReturnWithoutClosing) return endWithoutClosing();
        if (next == Next::Continue) afterInstallation();
        return closingSteps();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return endAfterException();
}

std::string RunSequence::text(int stringId) { return s_.messages.loadString(stringId, state_.locale); }

void RunSequence::showError(const std::string& message) {
    s_.messages.messageBox(message, state_.caption.empty() ? text(IDS_ERROR_CAPTION) : state_.caption,
                           MessageIcon::Error);
}

const DownloadRequest* RunSequence::findRequest(const std::string& name) const {
    // An empty name marks an unsupported or unwanted file, so it must not match a request.
    if (name.empty()) return nullptr;
    for (const auto& request : state_.downloadList) {
        if (request.name == name) return &request;
    }
    return nullptr;
}

std::string RunSequence::runtimePackagePath() const {
    // The checks before the installation end the run when the runtime package is missing or was not
    // staged.
    if (state_.stagedRuntimePackage.empty()) MRX_THROW(std::logic_error, "the runtime package is not staged");
    return state_.stagedRuntimePackage;
}

void RunSequence::releaseInstallFlag() { state_.installFlag.release(); }

void RunSequence::destroyDownloadObjects() {
    if (!state_.downloader.held()) return;
    state_.downloader.release();
    for (auto& path : s_.downloader.takeFinishedFiles()) state_.cleanupList.push_back(std::move(path));
}

void RunSequence::sendPing(char site, ExitCode exitCode, int errorId, int errorDetail) {
    if (!state_.pingSettings.pingsEnabled) return;
    PingData ping;
    ping.site = site;
    ping.exitCode = exitCode;
    ping.errorId = errorId;
    ping.errorDetail = errorDetail;
    if (site == 'E') {
        ping.msiStatusError = state_.msiStatusError;
        ping.msiStatusExtendedError = state_.msiStatusExtendedError;
        ping.removal = state_.removal;
        ping.deployStatus = state_.deployStatus;
    }
    ping.oldVersion = state_.oldVersion;
    ping.auVersion = state_.auVersion;
    ping.auStatus = state_.auStatus;
    ping.spStatus = state_.spStatus;
    ping.architecture = state_.architectureLabel;
    ping.settings = state_.pingSettings;
    s_.pings.sendHeadRequest(ping);
}

}  // namespace online
