#pragma once

// The security baselines of the runtime's version families, as the maker publishes them: for each family
// its latest version, its baseline (the lowest version still considered secure) and ranges of older
// versions. The document is checked strictly: any inconsistency fails the whole load, because a removal
// decided on half a document could remove a runtime that is still supported.

#include <map>
#include <string>
#include <vector>

#include "version/QuillVersion.h"

namespace qscrub {

// One "family" element as read from the document. A missing attribute reads as empty text (which is
// not a version and so fails the load); `hasId` tells a missing "id" from an empty one.
struct BaselineFamilyNode {
    struct Range {
        std::string minVersion;
        std::string maxVersion;
    };
    bool hasId = false;
    std::string id;
    bool isDefault = false;
    std::string baselineVersion;
    std::string latestVersion;
    std::vector<Range> ranges;  // in document order
};

struct FamilyBaseline {
    QuillVersionDetails latest;
    QuillVersionDetails baseline;
    // min1, max1, min2, max2, ... of the accepted ranges, in version order.
    std::vector<QuillVersionDetails> rangeBounds;
};

enum class Classification { FamilyNotListed, Latest, AboveLatest, Current, BelowBaseline };

// The text of a classification for records and test names ("below baseline", ...).
const char* classificationName(Classification classification) noexcept;

class SecurityBaselines {
  public:
    // No families: every version counts as current (see isCurrent).
    SecurityBaselines() = default;
    // Builds the baselines from the families in document order. Throws MrxError<std::runtime_error>
    // with the message of the first inconsistency (or the version parser's error for an attribute
    // that is not a version); a range wholly at or above its baseline is skipped with a WARNING.
    explicit SecurityBaselines(const std::vector<BaselineFamilyNode>& families);

    // What the baselines say of an installed version. Throws the version record's "unknown version
    // tag" for a version without a family (a Glimmer version).
    Classification classify(const QuillVersionDetails& version) const;
    // True for latest, above latest and current, and for a family the document does not list when it
    // is newer than every listed family; false otherwise.
    bool isCurrent(const QuillVersionDetails& version) const;

    const std::map<QuillVersionDetails, FamilyBaseline>& families() const noexcept { return families_; }
    // Empty records when the document names none.
    const QuillVersionDetails& defaultFamily() const noexcept { return defaultFamily_; }
    const QuillVersionDetails& highestFamily() const noexcept { return highestFamily_; }

  private:
    std::map<QuillVersionDetails, FamilyBaseline> families_;
    QuillVersionDetails defaultFamily_;
    QuillVersionDetails highestFamily_;
};

}  // namespace qscrub
