#include "PingFields.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "address/AddressParts.h"
#include "log/Logger.h"
#include "msi/MsiStatus.h"

namespace pings {

namespace {

std::string decimal(int value) { return std::to_string(value); }

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains(const std::optional<std::string>& text, const char* part) {
    return text && text->find(part) != std::string::npos;
}

std::string hex(std::uint32_t value) {
    // 32 bits give at most 8 hex digits and the terminator, so the buffer is large enough. There
    // are no leading zeros, so the length varies with the value.
    char text[16];
    std::snprintf(text, sizeof(text), "%lx", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

std::string reportSuiteId(const std::string& postStatusAddress) {
    const auto comma = postStatusAddress.find(',');
    if (comma == std::string::npos) return "helioninstallstat";
    // A comma at the very end gives an empty id, not the default one.
    return postStatusAddress.substr(comma + 1, 19);
}

int mapExitCode(int exitCode, const std::string& installStatus) {
    using msi::MsiStatus;
    using msi::statusValue;
    const bool failedOverExisting =
        exitCode == statusValue(MsiStatus::FatalError) || exitCode == statusValue(MsiStatus::UserExit);
    if (installStatus == "exists" && failedOverExisting) return -128;
    if (exitCode == statusValue(MsiStatus::ProductVersion)) return -128;
    return exitCode;
}

std::string productsText(const std::optional<std::string>& architectureLabel, int mappedExitCode,
                         const std::string& installStatus) {
    // Code 0 with a label naming both "32bit" and "64bit" gives ";qvm|0~32bit,;qvm|0~64bit". A
    // label without "32bit", or no label, gives only the 64-bit entry.
    const std::string code = decimal(mappedExitCode);
    std::string products;
    if (contains(architectureLabel, "32bit")) {
        products = ";qvm|" + code + "~32bit";
        if (contains(architectureLabel, "64bit")) products += ",;qvm|" + code + "~64bit";
    } else {
        products = ";qvm|" + code + "~64bit";
    }
    if (!installStatus.empty() && installStatus != "exists") products += installStatus;
    return products;
}

std::string prop20Value(const std::string& postStatusAddress, const std::string& productionEndpoint,
                        const std::string& token, const std::string& httpsMarker,
                        const std::string& plainMarker) {
    if (lower(postStatusAddress.substr(0, 8)) != "https://") return plainMarker;
    // A backslash or an "@" before the path is where splitters disagree on the host (one stops at the
    // backslash, another reads on to the "@"), so such an address never carries the token, whoever
    // would receive the request.
    const std::string authority = postStatusAddress.substr(8, postStatusAddress.find_first_of("/?#", 8) - 8);
    if (authority.find_first_of("\\@") != std::string::npos) return httpsMarker;
    const auto parts = address::splitAddress(postStatusAddress);
    const auto endpoint = address::splitAddress(productionEndpoint);
    if (parts && endpoint && endpoint->scheme == "https" && !endpoint->hasUserInfo &&
        !endpoint->host.empty() && parts->host == endpoint->host) {
        return token;
    }
    return httpsMarker;
}

std::string formVisitorId(std::uint32_t tickCount, std::uint64_t secondsSince1970) {
    // Tick count 0x1234 and time 0x65000000 run together as "1234", "65000000" and "0", 13
    // characters. Three "f" bring them to 16, and the result is "12346500-00000fff".
    std::string text = hex(tickCount) + hex(static_cast<std::uint32_t>(secondsSince1970 & 0xFFFFFFFFu)) +
                       hex(static_cast<std::uint32_t>(secondsSince1970 >> 32));
    for (int padded = 0; text.size() < 16 && padded < 8; ++padded) text += 'f';
    const std::size_t half = text.size() / 2;
    return text.substr(0, half) + "-" + text.substr(half);
}

BuiltPing buildPingBody(const PingValues& v) {
    BuiltPing built;
    PingBody& body = built.body;
    // Missing texts and texts shorter than two characters are both reported as "XX".
    const auto orXX = [](const std::optional<std::string>& text) {
        return text && text->size() >= 2 ? *text : std::string("XX");
    };
    body.add("sc_xml_ver", "1.0");
    body.add("reportsuiteid", reportSuiteId(v.postStatusAddress));
    body.add("visitorid", v.visitorId);
    body.add("prop21", v.visitorId);
    body.add("prop20", v.prop20);
    body.add("pagename", v.pageName);
    // Only a missing status becomes "XX" here; an empty one is sent as an empty field, unlike the
    // fields that go through orXX.
    body.add("evar42", v.deployStatus ? *v.deployStatus : "XX");
    body.add("evar24", decimal(v.statusError));
    body.add("evar25", decimal(v.statusExtendedError));
    body.add("evar2", v.ownVersion);
    body.add("evar15", orXX(v.version));
    body.add("evar40", decimal(v.offeredSpCount));
    body.add("evar26", decimal(v.auStatus));
    body.add("evar27", v.newAuVersion);
    body.add("evar28", v.auVersion);
    body.add("evar4", v.is64BitProcess ? "amd64" : "i586");
    body.add("evar5", v.systemArchitecture);
    body.add("evar6", v.osName);
    body.add("evar7", v.installMethod.substr(0, 19));
    body.add("evar8", v.country.substr(0, 2));
    body.add("events", "event6,event7");
    body.add("evar17", v.installAttempts);
    body.add("evar18", v.machineCounted);
    body.add("evar19", v.updateCount);
    body.add("evar29", decimal(v.defaultBrowserCode));
    body.add("evar30", decimal(v.spStatus));
    // Without a label the bitness of the process stands in for it. The label then decides which
    // old-version fields follow: evar33 for "32bit", evar34 for "64bit", both when it names both.
    const std::string label =
        v.architectureLabel ? *v.architectureLabel : (v.is64BitProcess ? "64bit" : "32bit");
    body.add("evar31", label);
    if (label.find("32bit") != std::string::npos) {
        body.add("evar33", v.oldVersion && *v.oldVersion != "NA" ? orXX(v.oldVersion) : "XX");
    }
    if (label.find("64bit") != std::string::npos) {
        body.add("evar34", v.oldVersion64.empty() ? "XX" : v.oldVersion64);
    }
    body.add("evar43", v.oemUpdate ? "1" : "0");
    body.add("evar50", v.installedBrowsers);
    body.add("products", v.products);
    if (!v.removalReport.empty()) body.add("list1", v.removalReport);

    // The limit is measured on the finished document, with markup and entities, so escaping counts
    // towards it. remove() returns false when there was no "list1", and then neither the flag nor
    // the warning is set.
    if (body.text().size() > PingBody::kMaxLength && body.remove("list1")) {
        built.removalListDropped = true;
        LOG_WARNING("The ping body exceeds " << PingBody::kMaxLength
                                             << " characters: the removal list is left out");
    }
    // The text is built again because the removal above may have brought it under the limit.
    if (body.text().size() > PingBody::kMaxLength) {
        LOG_WARNING("The ping body has " << body.text().size() << " characters, more than the "
                                         << PingBody::kMaxLength << " the endpoint reads; sent whole");
    }
    return built;
}

}  // namespace pings
