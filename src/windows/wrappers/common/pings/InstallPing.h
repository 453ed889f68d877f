#pragma once

#include <optional>
#include <string>

#include "PingBody.h"

// The install ping: decides whether one may be sent, keeps the machine's metrics and visitor id, and
// posts the body to the post-status address. Runs on the run sequence's thread; the visitor id is
// process-wide and settled at most once.
namespace pings {

// Whether a browser is installed (ids 0 Internet Explorer, 1 Firefox, 2 Chrome), in the 32-bit view
// when asked. The browser-handling component answers it.
class BrowserDetection {
  public:
    virtual ~BrowserDetection() = default;
    virtual bool isInstalled(int browserId, bool view32) = 0;
};

// The endpoint, the token and the two marker words of "prop20"; the build settings by default.
struct EndpointSettings {
    std::string productionEndpoint;
    std::string token;
    std::string httpsMarker;
    std::string plainMarker;
    static EndpointSettings fromBuild();
};

// What one ping reports; the run sequence fills it at each ping site.
struct HeadRequest {
    bool webAnalytics = false;     // the WEB_ANALYTICS option
    bool oemUpdateOption = false;  // the OEMUPDATE option
    std::string postStatusAddress;
    std::string installMethod;
    std::string pageName = "ic";
    std::string country;
    std::string ownVersion;
    std::optional<std::string> oldVersion;
    std::optional<std::string> version;
    int exitCode = 0;
    int auStatus = 0;
    int spStatus = 0;
    std::string auVersion;
    std::string newAuVersion;
    std::string oldVersion64;
    std::optional<std::string> architectureLabel;
    std::optional<std::string> deployStatus;
    int statusError = 0;
    int statusExtendedError = 0;
    std::optional<std::string> removalReport;  // the removal report's text, at the final site only
};

// 1 when no request was attempted or it succeeded, 0 when sending failed. Exceptions of its parts
// are logged; none escapes.
int SendHeadRequest(const HeadRequest& request, BrowserDetection& browsers,
                    const EndpointSettings& settings = EndpointSettings::fromBuild());

// Settles the process-wide visitor id: the stored "VisitorId" of at least 16 characters, or a new one
// that is stored.
void EnsureVisitorId();
// The visitor id settled in this process (empty before EnsureVisitorId).
std::string visitorId();

// The three metrics texts of the ping.
struct QvmMetricsTexts {
    std::string machineCounted = "XX";
    std::string installAttempts = "XX";
    std::string updateCount = "XX";
};
// Updates the metrics values for an installation of `version` that ended with `exitCode` (already
// mapped). 0, or the registry error of opening the metrics key (the texts then stay "XX").
long GetUpdatedQvmMetrics(const std::string& version, int exitCode, QvmMetricsTexts& texts);

// 0 unknown, 1 Internet Explorer, 2 Firefox, 3 Chrome or another browser.
int GetDefaultBrowserCode();
// "BDMS", a digit per browser (Internet Explorer, Firefox, Chrome), "00".
std::string GetInstalledBrowsersCode(BrowserDetection& browsers, bool view32);

// Writes the readable copy of the body as an INFO record, "prop20" masked.
void LogHeadRequestBuffer(const PingBody& body);

}  // namespace pings
