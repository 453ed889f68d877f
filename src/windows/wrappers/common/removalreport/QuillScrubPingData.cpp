/*
 * Collects what a removal run found and did, and turns it into one line of text for the ping. The
 * setters and addUninstalledVersion must run before createUninstallPing, which only reads the
 * state they leave. The text is a series of per-runtime entries followed by one closing code for
 * the whole run.
 */
#include "QuillScrubPingData.h"

#include <algorithm>

#include "log/Logger.h"

namespace qscrub {

namespace {

// Code -20 and architecture 64 give "unqvm~-20~", the version text, then ":64;".
std::string entry(std::int32_t code, const RemovalRecord& record) {
    return "unqvm~" + std::to_string(code) + "~" + record.version.toString() + ":" +
           std::to_string(record.architecture) + ";";
}

constexpr const char* kSuffixStart = "uninstaller~";
constexpr const char* kSuffixEnd = "~XX";

}  // namespace

void QuillScrubPingData::addUninstalledVersion(const RemovalRecord& record, std::int32_t result) {
    results_.emplace_back(record, result);
    LOG_INFO("QuillScrubPingData: Adding Uninstall result for Version: " << record.displayName
                                                                         << "; exitCode is " << result);
}

void QuillScrubPingData::setIsDRS(bool isDrs) {
    isDrs_ = isDrs;
    LOG_INFO("QuillScrubPingData: Setting isDrs to: " << isDrs_);
}

void QuillScrubPingData::setIsIgnoredByUser() {
    ignoredByUser_ = true;
    LOG_INFO("QuillScrubPingData: Setting isIgnoredByUser to: " << ignoredByUser_);
}

// Works by elimination: a considered record with no result and no place among the remaining ones
// is taken as secure. The result's value is not looked at, so a runtime whose removal failed is
// not secure either.
std::vector<RemovalRecord> QuillScrubPingData::calculateSecureVersions() const {
    std::vector<RemovalRecord> secure;
    for (const auto& record : considered_) {
        const bool removed = std::any_of(results_.begin(), results_.end(), [&](const auto& result) {
            return result.first.sameRuntime(record);
        });
        const bool remaining = std::any_of(remaining_.begin(), remaining_.end(),
                                           [&](const auto& other) { return other.sameRuntime(record); });
        if (removed || remaining) continue;
        LOG_INFO("QuillScrubPingData: Adding secure Version: " << record.displayName);
        secure.push_back(record);
    }
    return secure;
}

std::string QuillScrubPingData::createUninstallPing() const {
    if (considered_.empty()) return std::string();
    // The rule set takes precedence over everything recorded: the text is then the closing code
    // alone, without entries for single runtimes.
    if (isDrs_) {
        LOG_INFO("DRS file is found on machine");
        return std::string(kSuffixStart) + "ua102" + kSuffixEnd;
    }
    std::string text;
    const auto secure = calculateSecureVersions();
    LOG_INFO("1: " << secure.size());
    for (const auto& record : secure) text += entry(-22, record);
    for (const auto& record : remaining_) text += entry(-20, record);
    // The second condition covers a user who went on with nothing ticked: records remain and there
    // are no results, though the ignored flag was never set.
    if (ignoredByUser_ || (!remaining_.empty() && results_.empty())) {
        LOG_INFO("User cancelled qvm uninstallation");
        return text + kSuffixStart + "ua101" + kSuffixEnd;
    }
    LOG_INFO("Some QVMs were uninstalled");
    bool anyNonZero = false;
    for (const auto& [record, result] : results_) {
        text += entry(result, record);
        anyNonZero = anyNonZero || result != 0;
    }
    return text + kSuffixStart + (anyNonZero ? "ua500" : "ua100") + kSuffixEnd;
}

}  // namespace qscrub
