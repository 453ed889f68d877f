#include "RuntimeCompletion.h"

#include <exception>

#include "deploy/DeploymentConfig.h"
#include "inventory/QuillEnvironment.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

void RuntimeCompletion::disableSsv(const InstalledRuntime& runtime) { DisableSSV(runtime.homeDirectory); }

void RuntimeCompletion::turnOffSecurityBaselineCheck() {
    std::string home;
    runLogged<std::exception>(MRX_SITE, [&] {
        const unsigned filter = detectionfilter::kRuntime |
                                (architecture_ == 64 ? detectionfilter::k64Bit : detectionfilter::k32Bit);
        const std::vector<InstalledQuill> runtimes = QuillEnvironment::detect(filter);
        if (const InstalledQuill* newest = latestOf(runtimes)) home = newest->home;
    });
    // An empty home is refused and logged by the bridge itself.
    TurnOffSecurityBaselineCheck(home);
}

void RuntimeCompletion::finishUiInstallationWithSecurityPrompts(const InstalledRuntime& runtime,
                                                                bool showVerify, bool showSecurityNote,
                                                                const std::string& installMethod,
                                                                int offerResult) {
    if (finishScreens_) finishScreens_(runtime, showVerify, showSecurityNote, installMethod, offerResult);
}

}  // namespace online
