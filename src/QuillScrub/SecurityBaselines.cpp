/*
 * Turns the family nodes of the baseline document into a checked map keyed by family, then places
 * installed versions against it. The constructor does the checking and throws at the first
 * inconsistency, so a finished object holds only families whose baseline is not above their latest
 * version. classify finds the version's family and compares the version with those two bounds;
 * isCurrent reduces that answer to yes or no and turns to the highest listed family when the
 * version's own is not listed. The accepted ranges are checked and stored but take no part in
 * either answer.
 */
#include "SecurityBaselines.h"

#include <algorithm>
#include <stdexcept>

#include "errors/MrxError.h"
#include "log/Logger.h"

namespace qscrub {

namespace {

// The version of `text`, which must belong to `family`.
QuillVersionDetails memberOf(const QuillVersionDetails& family, const std::string& text) {
    QuillVersionDetails version(text);
    if (!(version.family() == family)) {
        MRX_THROW(std::runtime_error,
                  "Expected family: " << family.toString() << "; given version: " << text);
    }
    return version;
}

// Needs `bounds` sorted as min, max pairs and min <= max. With bounds 10, 20, 30, 40 the range 22
// to 28 fits: both searches stop at index 2, which is even and so lies between pairs. 12 to 15
// stops at index 1, inside a pair, and 15 to 25 stops at two different places, so both are
// refused.
bool fitsBetweenRanges(const std::vector<QuillVersionDetails>& bounds, const QuillVersionDetails& min,
                       const QuillVersionDetails& max) {
    const auto atMin = std::lower_bound(bounds.begin(), bounds.end(), min);
    const auto atMax = std::lower_bound(bounds.begin(), bounds.end(), max);
    if (atMin != atMax) return false;
    if ((atMin - bounds.begin()) % 2 != 0) return false;
    // Ranges include their ends, so touching counts as overlap: 22 to 30 also stops at index 2,
    // but the bound there equals its max.
    return atMin == bounds.end() || (!(*atMin == min) && !(*atMin == max));
}

}  // namespace

const char* classificationName(Classification classification) noexcept {
    switch (classification) {
        case Classification::FamilyNotListed:
            return "family not listed";
        case Classification::Latest:
            return "latest";
        case Classification::AboveLatest:
            return "above latest";
        case Classification::Current:
            return "current";
        case Classification::BelowBaseline:
            return "below baseline";
    }
    // Reached only for a value outside the enumeration; with no default label above, a compiler
    // can still warn about an unhandled enumerator.
    return "unknown";
}

SecurityBaselines::SecurityBaselines(const std::vector<BaselineFamilyNode>& families) {
    // The flag lets the first family be taken without comparing it with the empty record that
    // highestFamily_ starts as.
    bool haveHighest = false;
    for (const auto& node : families) {
        if (!node.hasId) MRX_THROW(std::runtime_error, "Missing attribute 'id' of a family");
        const QuillVersionDetails family = QuillVersionDetails(node.id).family();
        if (node.isDefault) {
            // Tag 0, that of the empty record, means that no default has been seen yet.
            if (defaultFamily_.tag() != 0)
                MRX_THROW(std::runtime_error, "Unexpected multiple default families");
            defaultFamily_ = family;
        }
        if (!haveHighest || family > highestFamily_) {
            highestFamily_ = family;
            haveHighest = true;
        }
        FamilyBaseline entry;
        entry.baseline = memberOf(family, node.baselineVersion);
        entry.latest = memberOf(family, node.latestVersion);
        if (entry.baseline > entry.latest) {
            MRX_THROW(std::runtime_error, "Latest " << node.latestVersion
                                                    << " should be upper or equal to base "
                                                    << node.baselineVersion);
        }
        for (const auto& range : node.ranges) {
            const QuillVersionDetails min(range.minVersion);
            const QuillVersionDetails max(range.maxVersion);
            if (min > max) {
                MRX_THROW(std::runtime_error,
                          "Invalid range: min=" << range.minVersion << "; max=" << range.maxVersion);
            }
            // Called only for the exception: a range bound from another family fails the load,
            // even when the range would be skipped below.
            memberOf(family, range.minVersion);
            memberOf(family, range.maxVersion);
            if (min >= entry.baseline) {
                LOG_WARNING("Ignore version range [" << range.minVersion << "|" << range.maxVersion
                                                     << "] as it is completely above " << node.baselineVersion
                                                     << " security baseline.");
                continue;
            }
            // min is below the baseline here, so a max at or above it means that the range
            // straddles the baseline.
            if (max >= entry.baseline) {
                MRX_THROW(std::runtime_error, "Version range [" << range.minVersion << "|" << range.maxVersion
                                                                << "] intersects with "
                                                                << node.baselineVersion
                                                                << " security baseline.");
            }
            if (!fitsBetweenRanges(entry.rangeBounds, min, max)) {
                MRX_THROW(std::runtime_error, "Version range [" << range.minVersion << "|" << range.maxVersion
                                                                << "] overlaps with another range.");
            }
            entry.rangeBounds.push_back(min);
            entry.rangeBounds.push_back(max);
            // Sorting after each accepted range restores the order that the next binary search
            // relies on. Pairs stay together because overlapping ranges were refused.
            std::stable_sort(entry.rangeBounds.begin(), entry.rangeBounds.end());
        }
        families_[family] = std::move(entry);
    }
}

// The baseline is tested first, then the latest version. With baseline 1.8.0_51 and latest
// 1.8.0_65, 1.8.0_45 is below baseline, 1.8.0_60 current and 1.8.0_66 above latest. Where baseline
// and latest are equal, that version is reported as latest.
Classification SecurityBaselines::classify(const QuillVersionDetails& version) const {
    const auto found = families_.find(version.family());
    if (found == families_.end()) return Classification::FamilyNotListed;
    const FamilyBaseline& family = found->second;
    if (version < family.baseline) return Classification::BelowBaseline;
    if (version == family.latest) return Classification::Latest;
    if (version > family.latest) return Classification::AboveLatest;
    return Classification::Current;
}

bool SecurityBaselines::isCurrent(const QuillVersionDetails& version) const {
    switch (classify(version)) {
        case Classification::Latest:
        case Classification::AboveLatest:
        case Classification::Current:
            return true;
        case Classification::BelowBaseline:
            return false;
        case Classification::FamilyNotListed:
            // A family newer than all listed ones counts as current; an unlisted older one, or one
            // in a gap between listed families, does not.
            return version.family() > highestFamily_;
    }
    return false;
}

}  // namespace qscrub
