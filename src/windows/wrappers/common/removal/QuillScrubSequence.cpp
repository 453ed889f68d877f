#include "QuillScrubSequence.h"

#include <algorithm>

#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace qscrub {

namespace {

// Matches through sameRuntime, so records that differ only in product code, mode or display name
// count as the same. An empty list contains nothing.
bool containsRuntime(const std::vector<InstalledRecord>& records, const InstalledRecord& record) {
    return std::any_of(records.begin(), records.end(),
                       [&record](const InstalledRecord& other) { return sameRuntime(other, record); });
}

// Builds a fresh list with every entry ticked, in candidate order; calling it again is how earlier
// choices are dropped.
std::vector<VersionEntry> allSelected(const std::vector<InstalledRecord>& candidates) {
    std::vector<VersionEntry> entries;
    for (const auto& record : candidates) entries.push_back(VersionEntry{true, record});
    return entries;
}

}  // namespace

bool sameRuntime(const InstalledRecord& a, const InstalledRecord& b) {
    return a.kind == b.kind && a.architecture == b.architecture && a.version == b.version;
}

std::vector<InstalledRecord> consideredRecords(const RemovalContext& context) {
    std::vector<InstalledRecord> considered;
    for (const auto& record : context.installed) {
        if (!containsRuntime(context.exclusions, record)) considered.push_back(record);
    }
    // The later filters only append in sequence, so the candidates, the screens and the report all
    // inherit this order.
    std::stable_sort(
        considered.begin(), considered.end(),
        [](const InstalledRecord& a, const InstalledRecord& b) { return a.version < b.version; });
    return considered;
}

std::vector<InstalledRecord> outOfDateRecords(const std::vector<InstalledRecord>& considered,
                                              const SecurityBaselines& baselines) {
    std::vector<InstalledRecord> candidates;
    for (const auto& record : considered) {
        if (baselines.isCurrent(record.version)) continue;
        // The mode exempts kind 0 only: a record of kind 1 with mode 20 still becomes a candidate.
        if (record.kind == 0 && record.mode == InstalledRecord::kModeStatic) continue;
        candidates.push_back(record);
    }
    LOG_INFO("Out-of-date Quill versions detected: " << candidates.size());
    return candidates;
}

void QuillScrubSequence::run(bool silent, RemovalReport& report) noexcept {
    runLogged(MRX_SITE, [&] { runSteps(silent, report); });
}

void QuillScrubSequence::runSteps(bool silent, RemovalReport& report) {
    RemovalContext context;
    context.baselines = environment_.loadBaselines();
    context.installed = environment_.detect(kRuntimesOfBothArchitectures);
    // Excluded before the baselines are consulted, so the installer's own runtime is neither
    // reported as considered nor offered, even if the baselines call it out of date.
    context.exclusions.push_back(ownRecord());

    const std::vector<InstalledRecord> considered = consideredRecords(context);
    // Reported before the check for candidates, so the report knows the considered runtimes even
    // when none of them is out of date.
    report.setConsidered(considered);
    const bool ruleSet = environment_.hasDeploymentRuleSet();
    report.setIsDRS(ruleSet);

    const std::vector<InstalledRecord> candidates = outOfDateRecords(considered, context.baselines);
    if (candidates.empty()) return;
    if (ruleSet) {
        LOG_INFO("DRS detected, skipping out-of-date Quill uninstall");
        // A silent installation has nobody to press Next: a modal list would hold it for ever.
        if (!silent) screens_.showDeploymentRuleSet(candidates);
        return;
    }
    if (silent) {
        for (const auto& record : candidates) {
            // A false answer is recorded as 0 and the loop goes on to the next record.
            report.addUninstalledVersion(record, environment_.uninstall(record) ? 1 : 0);
        }
        return;
    }
    removeInteractively(candidates, context.baselines, report);
}

void QuillScrubSequence::removeInteractively(const std::vector<InstalledRecord>& candidates,
                                             const SecurityBaselines& baselines, RemovalReport& report) {
    std::vector<VersionEntry> entries = allSelected(candidates);
    int result = screens_.showScrub();
    // Only Next on the list leaves the loop with the user's ticks. Answers 4, 2 remove just the
    // ticked entries, while 4, 1, 2 remove every candidate, because going back ticked them all
    // again.
    while (result == 4) {
        entries = allSelected(candidates);
        if (screens_.showVersions(entries) == 2) {
            result = 2;
            break;
        }
        // Back discards the choices made on the list.
        entries = allSelected(candidates);
        result = screens_.showScrub();
    }

    std::vector<InstalledRecord> selected;
    if (result == 2) {
        for (const auto& entry : entries) {
            if (entry.selected) selected.push_back(entry.record);
        }
    } else {
        report.setIsIgnoredByUser();
    }
    std::vector<InstalledRecord> remaining;
    for (const auto& record : candidates) {
        if (!containsRuntime(selected, record)) remaining.push_back(record);
    }
    // Holds what the user left unticked, not what failed to go. With three candidates and one
    // unticked it has one record, even if both removals then fail.
    report.setRemaining(remaining);
    // Also reached by Next with nothing ticked, in which case the report is not marked as ignored
    // by the user.
    if (selected.empty()) return;

    screens_.displayProgress();
    const int total = static_cast<int>(selected.size());
    for (int index = 0; index < total; ++index) {
        screens_.setProgressStatus(selected[index].displayName, index + 1, total);
        report.addUninstalledVersion(selected[index], environment_.uninstall(selected[index]) ? 1 : 0);
    }
    screens_.hideProgress();
    if (screens_.showProgressFinished() != 4) return;

    // What the list shows comes from the machine as it is now, not from what the removals answered.
    RemovalContext now;
    now.installed = environment_.detect(kRuntimesOfBothArchitectures);
    now.exclusions.push_back(ownRecord());
    // The baselines loaded at the start are used again; the ones in this second context stay unset
    // because consideredRecords reads only the installed records and the exclusions.
    const std::vector<InstalledRecord> stillOutOfDate = outOfDateRecords(consideredRecords(now), baselines);
    std::vector<InstalledRecord> uninstalled;
    for (const auto& record : selected) {
        // A selected runtime counts as uninstalled once it is no longer detected as out of date.
        // The other list can also hold runtimes the user never selected.
        if (!containsRuntime(stillOutOfDate, record)) uninstalled.push_back(record);
    }
    screens_.showComplete(uninstalled, stillOutOfDate);
}

// Fills just the three fields sameRuntime compares. Architecture is one of them, so a 32-bit
// runtime of the same version is not excluded by a 64-bit own runtime.
InstalledRecord QuillScrubSequence::ownRecord() const {
    InstalledRecord own;
    own.kind = 0;
    own.architecture = own_.architecture;
    own.version = own_.version;
    return own;
}

}  // namespace qscrub
