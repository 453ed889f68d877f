// What follows the Windows Installer run, up to the final ping: the installed runtime, the
// auto-update component, the partner deployment, the removal of out-of-date runtimes, the completion
// screens, the superseded launchers and the final ping.
#include <exception>

#include "ExitCodes.h"
#include "RunSequence.h"
#include "RunText.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "partner/PartnerOffer.h"

namespace online {

namespace {

constexpr std::size_t kVersionBuffer = 99;

}  // namespace

// The runtime is installed by now (or the installation's status is the exit code), so a step that
// throws is logged and the run goes on with its exit code: an internal error must not hide the
// installation's outcome from the caller.
void RunSequence::afterInstallation() {
    const std::string runtimePath = runtimePackagePath();
    runLogged(MRX_SITE, [&] { state_.installedRuntime = s_.inventory.fromMsi(runtimePath); });
    runLogged(MRX_SITE, [&] {
        if (s_.options.boolValue("DYNAMICBASELINEOFF") && state_.installedRuntime)
            s_.completion.disableSsv(*state_.installedRuntime);
    });
    runLogged(MRX_SITE, [&] {
        if (!state_.installationSucceeded || state_.stagedAutoUpdatePackage.empty()) return;
        const bool enable = s_.options.boolValue("AUTO_UPDATE");
        state_.auStatus = s_.autoUpdate.install(state_.stagedAutoUpdatePackage, enable);
        if (!enable) s_.completion.turnOffSecurityBaselineCheck();
    });
    runLogged(MRX_SITE, [&] {
        if (!state_.sponsors || !state_.installationSucceeded ||
            !partner::offerNeedsDeploy(state_.offerResult))
            return;
        const std::string address = partner::ExtractPartnerAddress(
            state_.msiCommandLine, partner::partnerAddressKey(state_.offerResult));
        logit("Parsed SPWEB as: " + address + "\n");
        const int deployed = s_.partner.deploy(address, state_.offerResult);
        logit("Second call to quill_sp.dll returned: " + std::to_string(deployed) + "\n");
    });
    bool securityNote = false;
    runLogged(MRX_SITE, [&] {
        if (s_.options.isSet("WEB_QUILL_SECURITY_LEVEL") &&
            s_.options.intValue("WEB_QUILL_SECURITY_LEVEL") == 2) {
            logit("WEB_QUILL_SECURITY_LEVEL set to MED/2");
        } else if (state_.familyUpgrade) {
            logit("Upgrade install and Security level >2, show the Med->High Security text");
            securityNote = true;
        }
    });
    if (!state_.silent) {
        runLogged(MRX_SITE, [&] { s_.screens.hideProgress(); });
        if (!state_.installationSucceeded) {
            runLogged(MRX_SITE, [&] { s_.screens.errorDialog(state_.exitCode); });
        } else {
            runLogged(MRX_SITE, [&] { state_.removal = s_.removal.run(false); });
            runLogged(MRX_SITE, [&] {
                if (state_.installedRuntime) {
                    s_.completion.finishUiInstallationWithSecurityPrompts(
                        *state_.installedRuntime, state_.showVerify, securityNote,
                        state_.pingSettings.installMethod, state_.offerResult);
                } else {
                    LOG_ERROR("Unexpected!");
                }
            });
        }
    } else if (state_.installationSucceeded) {
        runLogged(MRX_SITE, [&] {
            if (s_.options.boolValue("REMOVEOUTOFDATEQVMS")) state_.removal = s_.removal.run(true);
        });
    }
    runLogged(MRX_SITE, [&] { s_.platform.removeSystemLauncherCopies(); });
    runLogged(MRX_SITE, [&] {
        if (state_.oldVersion.empty()) return;
        std::string current;
        if (!s_.registry.queryCurMsiValue(current)) return;
        if (current.empty()) {
            logit("No old QVM version found for the same release\n");
        } else {
            state_.oldVersion = truncated(current, kVersionBuffer);
        }
    });
    runLogged(MRX_SITE, [&] {
        state_.deployStatus = "YY";
        if (const auto status = s_.registry.deployStatus()) state_.deployStatus = *status;
    });
    runLogged(MRX_SITE, [&] { sendPing('E', state_.exitCode, 0, 0); });
    runLogged(MRX_SITE, [&] {
        if (!s_.options.boolValue("OEMUPDATE")) s_.registry.ensureUpdateSchedulerAutostart();
    });
    runLogged(MRX_SITE, [&] { s_.installation.stopProgress(); });
}

}  // namespace online
