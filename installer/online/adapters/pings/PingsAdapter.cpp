#include "PingsAdapter.h"

#include "browsers/Browsers.h"
#include "au/InstalledState.h"
#include "online/RunState.h"
#include "log/Logger.h"

namespace online {

bool InstalledBrowsers::isInstalled(int browserId, bool view32) {
    return browsers::isInstalled(browserId, view32);
}

pings::HeadRequest PingsAdapter::requestFor(const PingData& ping) {
    const PingSettings& process = ping.settings;
    pings::HeadRequest request;
    request.webAnalytics = options_.boolValue("WEB_ANALYTICS");
    request.oemUpdateOption = options_.boolValue("OEMUPDATE");
    request.postStatusAddress = process.postStatusAddress;
    request.installMethod = process.installMethod;
    request.country = process.countryCode;
    request.ownVersion = OwnBundle::kVersionText;
    request.version = std::string(OwnBundle::kVersionText);
    if (!ping.oldVersion.empty()) request.oldVersion = ping.oldVersion;
    request.exitCode = exitCodeValue(ping.exitCode);
    request.auStatus = ping.auStatus;
    request.spStatus = ping.spStatus;
    request.auVersion = ping.auVersion;
    request.newAuVersion = au::kBundledVersion;
    if (!ping.architecture.empty()) request.architectureLabel = ping.architecture;
    // The download-failure site reports the failed download's error id and detail where the other
    // sites report the Windows Installer's status pair.
    request.statusError = ping.site == 'A' ? ping.errorId : ping.msiStatusError;
    request.statusExtendedError = ping.site == 'A' ? ping.errorDetail : ping.msiStatusExtendedError;
    if (ping.site == 'E') {
        request.deployStatus = ping.deployStatus;
        request.removalReport = ping.removal.report;
    }
    return request;
}

void PingsAdapter::sendHeadRequest(const PingData& ping) {
    LOG_TRACE("Install ping of site " << ping.site << " for exit code " << ping.exitCode);
    pings::SendHeadRequest(requestFor(ping), browsers_);
}

}  // namespace online
