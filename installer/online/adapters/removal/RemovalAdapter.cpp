#include "RemovalAdapter.h"

#include "log/Logger.h"

namespace online {

namespace {

std::string versions(const std::vector<qscrub::InstalledRecord>& records) {
    std::string text;
    for (const auto& record : records) {
        text +=
            (text.empty() ? "" : ",") + record.version.toString() + ":" + std::to_string(record.architecture);
    }
    return text;
}

qscrub::RemovalRecord toPingRecord(const qscrub::InstalledRecord& record) {
    return qscrub::RemovalRecord{record.kind, record.architecture, record.version, record.displayName};
}

std::vector<qscrub::RemovalRecord> toPingRecords(const std::vector<qscrub::InstalledRecord>& records) {
    std::vector<qscrub::RemovalRecord> result;
    for (const auto& record : records) result.push_back(toPingRecord(record));
    return result;
}

}  // namespace

void RemovalFacts::setConsidered(const std::vector<qscrub::InstalledRecord>& considered) {
    considered_ = considered;
    ping_.setConsidered(toPingRecords(considered));
}

void RemovalFacts::setRemaining(const std::vector<qscrub::InstalledRecord>& remaining) {
    remaining_ = remaining;
    ping_.setRemaining(toPingRecords(remaining));
}

void RemovalFacts::addUninstalledVersion(const qscrub::InstalledRecord& record, std::int32_t result) {
    results_.emplace_back(record, result);
    ping_.addUninstalledVersion(toPingRecord(record), result);
}

void RemovalFacts::setIsDRS(bool present) {
    ruleSet_ = present;
    ping_.setIsDRS(present);
}

void RemovalFacts::setIsIgnoredByUser() {
    ignoredByUser_ = true;
    ping_.setIsIgnoredByUser();
}

std::string RemovalFacts::summary() const {
    std::string uninstalled;
    for (const auto& result : results_) {
        uninstalled += (uninstalled.empty() ? "" : ",") + result.first.version.toString() + ":" +
                       std::to_string(result.first.architecture) + "=" + std::to_string(result.second);
    }
    return "considered=" + versions(considered_) + "; uninstalled=" + uninstalled +
           "; remaining=" + versions(remaining_) + "; drs=" + (ruleSet_ ? "1" : "0") +
           "; ignored=" + (ignoredByUser_ ? "1" : "0");
}

RemovalData RemovalAdapter::run(bool silent) {
    RemovalFacts facts;
    qscrub::QuillScrubSequence(environment_, screens_, own_).run(silent, facts);
    LOG_INFO("Removal report: " << facts.summary());
    return RemovalData{facts.report()};
}

}  // namespace online
