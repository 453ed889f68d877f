/*
 * Decides what installing a bundle means for the products already present, without changing
 * anything. decideReinstall narrows the installed records to candidates, settles the case from
 * them, and only then collects and orders the builds to remove; two of the cases return early with
 * an empty list. isFamilyUpgradeOf is a separate question, answered from the newest runtime that
 * an InstalledIndex finds.
 */
#include "ReinstallDecision.h"

#include <algorithm>
#include <stdexcept>

#include "errors/MrxError.h"
#include "inventory/InstalledIndex.h"

namespace {

// Narrower than the test in versionTextOrEmpty: the tag kTagGlimmer does not count here.
bool hasScheme(const QuillVersionDetails& version) {
    return version.tag() == QuillVersionDetails::kTagLegacy || version.tag() == QuillVersionDetails::kTagNvs;
}

}  // namespace

ReinstallDecision decideReinstall(const Bundle& own, const std::vector<InstalledQuill>& installed,
                                  const ReinstallOptions& options) {
    const bool ownIsRuntime = own.kind == quillkind::kRuntime;
    const bool staticRequested = ownIsRuntime && options.staticOption;
    // Both values are derived before the list is read, so a failure over the own version does not
    // depend on what is installed.
    const QuillVersionDetails ownLine = own.version.majorMinor();
    const QuillVersionDetails ownRelease = own.version.withoutBuild();

    std::vector<InstalledQuill> candidates;
    for (const auto& record : installed) {
        // The scheme is tested here so that majorMinor below is only asked of records that have
        // one.
        if (record.architecture != own.architecture || !hasScheme(record.version)) continue;
        if (ownIsRuntime && record.kind == quillkind::kDevelopmentKit) continue;
        if (record.kind != quillkind::kRuntime && record.kind != quillkind::kDevelopmentKit) continue;
        if (record.version.majorMinor() == ownLine) candidates.push_back(record);
    }
    const auto sameRelease = [&](const InstalledQuill& record) {
        return record.version.withoutBuild() == ownRelease;
    };

    ReinstallDecision decision;
    for (const auto& record : candidates) {
        // The newer-build test comes before the static one, so NewerBuild wins when both apply.
        // For a kit bundle a newer runtime does not stop the installation; only a newer kit does.
        if (!sameRelease(record) || !(record.version > own.version)) continue;
        if (ownIsRuntime || record.kind == quillkind::kDevelopmentKit) {
            decision.code = ReinstallCase::NewerBuild;
            return decision;
        }
    }
    const bool staticPresent = std::any_of(
        candidates.begin(), candidates.end(),
        [&](const InstalledQuill& record) { return record.isStaticRuntime() && sameRelease(record); });
    if (ownIsRuntime) {
        if (!staticRequested && staticPresent) {
            decision.code = ReinstallCase::StaticPresent;
            return decision;
        }
        decision.code = ReinstallCase::Runtime;
    } else {
        // A static runtime of the same release turns a kit installation into KitOnly even when the
        // public runtime feature is selected, which also keeps the installed runtimes off the
        // removal list.
        decision.code = options.publicRuntimeFeature && !staticPresent ? ReinstallCase::KitWithRuntime
                                                                       : ReinstallCase::KitOnly;
    }

    for (const auto& record : candidates) {
        // An equal version passes this test, so installing the same build again lists the present
        // copy for removal.
        if (record.version > own.version) continue;
        if (decision.code == ReinstallCase::KitOnly && record.kind == quillkind::kRuntime) continue;
        if (!staticRequested && record.isStaticRuntime()) continue;
        if (!sameRelease(record)) continue;
        decision.removals.push_back(record);
    }
    std::stable_sort(decision.removals.begin(), decision.removals.end(), newerFirst);
    // The sort alone could mix the kinds. Kit build 9, runtime build 8, kit build 7 becomes
    // runtime 8, kit 9, kit 7; the partition has to be stable to keep each group newest first.
    std::stable_partition(decision.removals.begin(), decision.removals.end(),
                          [](const InstalledQuill& record) { return record.kind == quillkind::kRuntime; });
    return decision;
}

bool isFamilyUpgradeOf(const Bundle& own, const std::vector<InstalledQuill>& installed) {
    if (own.kind != quillkind::kRuntime) MRX_THROW(std::invalid_argument, "Unexpected bundle type");
    const InstalledIndex index(installed);
    // get throws for an architecture other than 32 or 64. The reference points into the local
    // index, so it must not outlive this function.
    const auto& newest = index.get(quillkind::kRuntime, own.architecture);
    if (!newest) return false;
    // The same family is not an upgrade, whatever the rest of the version says.
    return own.version.family() > newest->version.family();
}
