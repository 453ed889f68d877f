#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "PingBody.h"

// Where each field of the install ping comes from, kept apart from the registry and the network so
// that both builds can check it. The Windows side gathers the values (with their side effects, in
// their order) and hands them here to become the body.
namespace pings {

// Everything the body reports, already read or computed.
struct PingValues {
    std::string postStatusAddress;
    std::string visitorId;
    std::string prop20;
    std::string pageName = "ic";
    std::optional<std::string> deployStatus;
    int statusError = 0;
    int statusExtendedError = 0;
    std::string ownVersion;
    std::optional<std::string> version;
    int offeredSpCount = -1;
    int auStatus = 0;
    std::string newAuVersion;
    std::string auVersion;
    bool is64BitProcess = false;
    std::string systemArchitecture;  // "amd64" or "i586"
    std::string osName;
    std::string installMethod;
    std::string country;
    std::string installAttempts = "XX";
    std::string machineCounted = "XX";
    std::string updateCount = "XX";
    int defaultBrowserCode = 0;
    int spStatus = 0;
    std::optional<std::string> architectureLabel;
    std::optional<std::string> oldVersion;
    std::string oldVersion64;
    bool oemUpdate = false;
    std::string installedBrowsers;
    std::string products;
    std::string removalReport;  // empty: no "list1"
};

struct BuiltPing {
    PingBody body;
    // The removal list did not fit the endpoint's limit and was left out (a WARNING was written).
    bool removalListDropped = false;
};

// The body in the collector's field order. When it would exceed PingBody::kMaxLength the removal
// list goes first, with a WARNING; a body still too long is sent whole, with a WARNING, because a cut
// body would not parse at the other end.
BuiltPing buildPingBody(const PingValues& values);

// The text after the first "," of the address, at most 19 characters; "helioninstallstat" without one.
std::string reportSuiteId(const std::string& postStatusAddress);

// The exit code the ping reports: -128 for a cancelled or failed installation over an existing
// runtime ("exists" with 1602 or 1603) and for 1638 whatever the status.
int mapExitCode(int exitCode, const std::string& installStatus);

// ";qvm|<code>~32bit" and/or ";qvm|<code>~64bit" by the label, then the status unless it is empty or
// "exists".
std::string productsText(const std::optional<std::string>& architectureLabel, int mappedExitCode,
                         const std::string& installStatus);

// The value of "prop20": the token for the production endpoint, the first marker word for another
// https address, the second one for any other address. The token goes only where the request will go:
// the address is read as the request reads it (address::splitAddress) and its host must be the
// endpoint's, in any case and with any port; an address whose authority holds a backslash or user
// information gets the marker word, since the host it names depends on who splits it.
std::string prop20Value(const std::string& postStatusAddress, const std::string& productionEndpoint,
                        const std::string& token, const std::string& httpsMarker,
                        const std::string& plainMarker);

// A new visitor id from the tick count and the time in seconds since 1970: their "%lx" forms run
// together, padded with at most 8 "f" towards 16 characters, split in half by a "-".
std::string formVisitorId(std::uint32_t tickCount, std::uint64_t secondsSince1970);

}  // namespace pings
