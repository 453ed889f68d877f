// The ends of a run: the closing steps, the return without them, and the end after an exception.
#include <exception>

#include "ExitCodes.h"
#include "RunSequence.h"
#include "RunText.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

// Transient registry values cleared, the flag released, work directories and downloaded files
// removed, the exit code logged and returned. Each step runs on its own, so that a failing one does
// not keep the others from cleaning up.
ExitCode RunSequence::closingSteps() {
    runLogged(MRX_SITE, [&] { destroyDownloadObjects(); });
    runLogged(MRX_SITE, [&] { s_.registry.appendInstallStatus(""); });
    runLogged(MRX_SITE, [&] {
        if (s_.registry.setPolicyValue(std::nullopt, "Country")) logit("Country Code deleted");
        logit("Country code is deleted after installation");
    });
    runLogged(MRX_SITE, [&] { s_.registry.clearSilentInstallFlag(); });
    runLogged(MRX_SITE, [&] {
        if (isAutoUpdateMethod(state_.pingSettings.installMethod)) s_.registry.resetUpdatePolicy();
    });
    runLogged(MRX_SITE, [&] { releaseInstallFlag(); });
    runLogged(MRX_SITE, [&] { s_.files.removeWorkDirectories(); });
    LOG_INFO("Wrapper exit code: " << state_.exitCode);
    return endWithoutClosing();
}

// Every return executes the cleanup list (after the holds on checked files have ended: a held file
// cannot be deleted), removes the run's folders left empty and balances the COM initialisation.
ExitCode RunSequence::endWithoutClosing() {
    runLogged(MRX_SITE, [&] {
        destroyDownloadObjects();
        s_.checks.releaseHolds();
        if (!state_.cleanupList.empty()) s_.platform.deleteFiles(state_.cleanupList);
        state_.cleanupList.clear();
    });
    // Whatever ended the run, and however early: no empty folder of the run stays behind. After the
    // cleanup list: a file still listed there is deleted first.
    runLogged(MRX_SITE, [&] { s_.files.tidyRunFolders(); });
    state_.com.release();
    return state_.exitCode;
}

// An exception that escaped a phase. The run reports a failure of its own rather than whatever the
// exit code held (0 early in the run), unless the runtime is installed already: then the
// installation's outcome stands. Only a run that holds the installation flag owns the shared
// registry values and work directories, so only such a run cleans them up.
ExitCode RunSequence::endAfterException() {
    if (!state_.installationSucceeded) state_.exitCode = ExitCode::InternalError;
    if (state_.installFlag.held()) return closingSteps();
    LOG_INFO("Wrapper exit code: " << state_.exitCode);
    return endWithoutClosing();
}

}  // namespace online
