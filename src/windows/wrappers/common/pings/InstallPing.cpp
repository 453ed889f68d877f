#include "InstallPing.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "net/HttpConnection.h"
#include "state/MakerState.h"
#include "state/Metrics.h"
#include "net/NetUtils.h"
#include "PingFields.h"
#include "registry/Registry.h"
#include "sysinfo/SysInfo.h"
#include "state/UpdatePolicy.h"
#include "address/AddressForLog.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "quill/BuildSettings.h"

namespace pings {

namespace {

// The visitor id is settled once per process, before any reader.
char g_visitorId[32] = {};
bool g_visitorIdSettled = false;

constexpr DWORD kInstallStatusBuffer = 512;

std::string installStatusOnce() {
    std::string status;
    // A status of 512 characters or more is treated like a missing one. The empty result matches
    // neither "reinstall" nor "decline", so the ping goes ahead.
    if (!GetQuillworksValue("InstallStatus", status) || status.size() >= kInstallStatusBuffer) status.clear();
    AppendInstallStatus("");
    return status;
}

bool oemUpdateInRegistry() {
    bool present = false;
    try {
        // Any nonzero number counts as set. A failed read arrives as an exception, is logged as
        // information and leaves the answer false.
        present = registryHKLM32.open("Software\\Quillworks").getDword("OEMUPDATE") != 0;
    } catch (const std::exception& error) {
        LOG_INFO("Registry value for OEMUPDATE is not found: " << error.what());
    }
    LOG_TRACE("OEMUpdate after registry check is " << (present ? 1 : 0));
    return present;
}

// Records from the send helper carry the name SendHeadRequest. The line is a parameter because
// __LINE__ must be expanded where the error is caught.
SourceLocation sendLocation(int line) {
    return SourceLocation(srcloc::withoutExtension(__FILE__), "SendHeadRequest", line);
}

int send(const std::string& address, const std::string& body) {
    return loggedOr(sendLocation(__LINE__), 0, [&] {
        HttpConnection connection(address);
        connection.setMethod(HttpConnection::kPost)
            .setUserAgent("qupdate")
            .setBody(body)
            .setAllowPlainHttp(false);
        HttpConnection::Response response = HttpConnection::connect(connection, true);
        response.saveToString();
        return 1;
    });
}

}  // namespace

EndpointSettings EndpointSettings::fromBuild() {
    EndpointSettings settings;
    settings.productionEndpoint = quill::build::kMetricsUrl;
    settings.token = quill::build::kPingToken;
    const std::string markers = quill::build::kPingMarkers;
    // Only the first semicolon splits the markers: "a;b" gives "a" for https and "b" for plain.
    // Without a semicolon the whole text is the https marker and the plain one is empty.
    const auto separator = markers.find(';');
    settings.httpsMarker = markers.substr(0, separator);
    settings.plainMarker = separator == std::string::npos ? std::string() : markers.substr(separator + 1);
    return settings;
}

void EnsureVisitorId() {
    char stored[sizeof(g_visitorId)] = {};
    // A stored id is reused only if it has at least 16 characters; a shorter or unreadable one is
    // replaced and the new id is saved.
    if (GetPolicyValue("VisitorId", stored, sizeof(stored)) && std::strlen(stored) >= 16) {
        std::memcpy(g_visitorId, stored, sizeof(g_visitorId));
        return;
    }
    const std::string id = formVisitorId(GetTickCount(), static_cast<std::uint64_t>(std::time(nullptr)));
    std::memset(g_visitorId, 0, sizeof(g_visitorId));
    // At most 31 characters are copied, so the last byte stays zero and visitorId can read the
    // array as a C string.
    std::memcpy(g_visitorId, id.data(), std::min(id.size(), sizeof(g_visitorId) - 1));
    // SetPolicyValue takes the value first and the name second, the reverse of GetPolicyValue.
    SetPolicyValue(g_visitorId, "VisitorId");
}

std::string visitorId() { return g_visitorId; }

std::string GetInstalledBrowsersCode(BrowserDetection& browsers, bool view32) {
    std::string code = "BDMS";
    // One digit is added for each of the ids 0 to 2, followed by a fixed "00". If only id 1 is
    // installed, the result is "BDMS01000".
    for (int id = 0; id < 3; ++id) code += browsers.isInstalled(id, view32) ? '1' : '0';
    return code + "00";
}

void LogHeadRequestBuffer(const PingBody& body) {
    Logger::instance().writeRecord(
        body.logText("prop20"), LogLevel::Info,
        SourceLocation(srcloc::withoutExtension(__FILE__), "LogHeadRequestBuffer", __LINE__));
}

// Returns 0 only when sending failed. A ping that is deliberately left out returns 1, so the
// caller cannot tell it from one that was sent.
int SendHeadRequest(const HeadRequest& request, BrowserDetection& browsers,
                    const EndpointSettings& settings) {
    if (!request.webAnalytics) {
        logit("Pings disabled.");
        return 1;
    }
    logit("Pings enabled");
    // The address is checked before any state is touched, so a refused one leaves the visitor id,
    // install status and metrics as they were.
    if (request.postStatusAddress.empty() || !NetUtils::isAllowedDomain(request.postStatusAddress)) {
        LOG_ERROR("No pings: unallowed url: " << address::withoutCredentials(request.postStatusAddress));
        return 1;
    }
    if (!g_visitorIdSettled) {
        EnsureVisitorId();
        g_visitorIdSettled = true;
    }
    PingValues values;
    values.postStatusAddress = request.postStatusAddress;
    values.visitorId = visitorId();
    values.prop20 = prop20Value(request.postStatusAddress, settings.productionEndpoint, settings.token,
                                settings.httpsMarker, settings.plainMarker);
    values.pageName = request.pageName;
    values.deployStatus = request.deployStatus;
    values.statusError = request.statusError;
    values.statusExtendedError = request.statusExtendedError;
    values.ownVersion = request.ownVersion;
    values.version = request.version;
    // This count is taken before the install status is checked, so it is taken even when the ping
    // is then dropped.
    values.offeredSpCount = takeOfferedSpCount();
    values.auStatus = request.auStatus;
    values.newAuVersion = request.newAuVersion;
    values.auVersion = request.auVersion;
    values.is64BitProcess = sizeof(void*) == 8;
    values.systemArchitecture = SysInfo::archName();
    values.osName = SysInfo::osName();
    values.installMethod = request.installMethod;
    values.country = request.country;

    const std::string status = installStatusOnce();
    // A reinstall stops here, before the policy values and metrics are touched; a decline goes on
    // and stops further down.
    if (status == "reinstall") {
        LOG_INFO("No pings: reinstall");
        return 1;
    }
    const int exitCode = mapExitCode(request.exitCode, status);
    if (exitCode != 0 || status == "decline") {
        // The id in memory is not changed and stays marked as settled, so this ping and later ones
        // in the process still carry it.
        SetPolicyValue(nullptr, "VisitorId");
        SetPolicyValue(nullptr, "Method");
    }
    QvmMetricsTexts metrics;
    // The metrics are updated with the mapped exit code, not the one in the request.
    GetUpdatedQvmMetrics(request.ownVersion, exitCode, metrics);
    values.installAttempts = metrics.installAttempts;
    values.machineCounted = metrics.machineCounted;
    values.updateCount = metrics.updateCount;
    values.defaultBrowserCode = GetDefaultBrowserCode();
    values.spStatus = request.spStatus;
    values.architectureLabel = request.architectureLabel;
    values.oldVersion = request.oldVersion;
    values.oldVersion64 = request.oldVersion64;
    // The registry is asked first, so its result is logged even when the request already sets the
    // option.
    values.oemUpdate = oemUpdateInRegistry() || request.oemUpdateOption;
    // A 32-bit process asks for the 32-bit view and a 64-bit one does not.
    values.installedBrowsers = GetInstalledBrowsersCode(browsers, sizeof(void*) == 4);
    // This check comes after the metrics update on purpose of order: a declined installation sends
    // nothing but has already passed through the policy and metrics steps.
    if (status == "decline") {
        LOG_INFO("No pings: decline");
        return 1;
    }
    values.products = productsText(request.architectureLabel, exitCode, status);
    if (request.removalReport) {
        LOG_INFO("Quill Removal Tool ping: " << *request.removalReport);
        values.removalReport = *request.removalReport;
    }
    const BuiltPing ping = buildPingBody(values);
    const int result = send(request.postStatusAddress, ping.body.text());
    // The body is logged after the attempt, whether or not it succeeded. The log uses logText
    // rather than the text that was sent.
    LogHeadRequestBuffer(ping.body);
    return result;
}

}  // namespace pings
