#include "QuillScrub/SecurityBaselines.h"

#include <gtest/gtest.h>

#include "LogText.h"

namespace qscrub {
namespace {

using Node = BaselineFamilyNode;

// Baseline comes before latest, and both are plain strings, so swapped arguments would still
// compile. The id is marked as present here; a test for a missing one has to undo that.
Node family(const std::string& id, const std::string& baseline, const std::string& latest,
            std::vector<Node::Range> ranges = {}, bool isDefault = false) {
    Node node;
    node.hasId = true;
    node.id = id;
    node.baselineVersion = baseline;
    node.latestVersion = latest;
    node.ranges = std::move(ranges);
    node.isDefault = isDefault;
    return node;
}

// The message of the failed load, or "" when the document loaded.
std::string loadError(const std::vector<Node>& families) {
    // Constructing the object is the load, so nothing else has to be called to provoke the error.
    try {
        SecurityBaselines baselines(families);
        return "";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        // The source location decorates the message: keep only what follows it.
        const auto at = text.find("(): ");
        // The marker is four characters long, so "load(): Missing" becomes "Missing". A message
        // without it is returned whole.
        return at == std::string::npos ? text : text.substr(at + 4);
    }
}

// Besides an exact message or empty text, the error may be "?parse", which accepts any failure
// text.
struct LoadCase {
    const char* name;
    std::vector<Node> families;
    const char* error;  // "" when the load succeeds
};

TEST(SecurityBaselinesLoad, ChecksTheDocumentStrictly) {
    // Starts as a valid family, so the absent id is the only thing that can make the load fail.
    Node missingId = family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17");
    missingId.hasId = false;
    missingId.id.clear();
    // The family comes from the id, so "1.8.0_65" requires 1.8 versions throughout. Ranges include
    // both ends: a maximum equal to the baseline intersects it, and two ranges meeting at 1.8.0_20
    // overlap. A range that starts at the baseline is ignored instead of refused. In the overlap
    // cases the message names the range listed later, even when it is the outer one, as with
    // [1.8.0_10|1.8.0_40].
    const LoadCase cases[] = {
        {"two default families",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17", {}, true),
          family("1.7.0_80", "1.7.0_80", "1.7.0_80-b15", {}, true)},
         "Unexpected multiple default families"},
        {"latest in another family",
         {family("1.8.0_65", "1.8.0_65", "1.7.0_80-b15")},
         "Expected family: 1.8; given version: 1.7.0_80-b15"},
        {"baseline in another family",
         {family("1.8.0_65", "1.6.0_51", "1.8.0_65")},
         "Expected family: 1.8; given version: 1.6.0_51"},
        {"baseline equal to latest", {family("1.8.0_65", "1.8.0_65-b17", "1.8.0_65-b17")}, ""},
        {"baseline above latest",
         {family("1.8.0_65", "1.8.0_66", "1.8.0_65-b17")},
         "Latest 1.8.0_65-b17 should be upper or equal to base 1.8.0_66"},
        {"range with min equal to max",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65", {{"1.8.0_20", "1.8.0_20"}})},
         ""},
        {"range min above max",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65", {{"1.8.0_40", "1.8.0_20"}})},
         "Invalid range: min=1.8.0_40; max=1.8.0_20"},
        {"range in another family",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65", {{"1.7.0_10", "1.8.0_20"}})},
         "Expected family: 1.8; given version: 1.7.0_10"},
        {"range max equal to the baseline",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17", {{"1.8.0_20", "1.8.0_65"}})},
         "Version range [1.8.0_20|1.8.0_65] intersects with 1.8.0_65 security baseline."},
        {"range min equal to the baseline is ignored",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17", {{"1.8.0_65", "1.8.0_65-b10"}})},
         ""},
        {"ranges sharing a bound",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65", {{"1.8.0_10", "1.8.0_20"}, {"1.8.0_20", "1.8.0_30"}})},
         "Version range [1.8.0_20|1.8.0_30] overlaps with another range."},
        {"range inside another",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65", {{"1.8.0_10", "1.8.0_40"}, {"1.8.0_20", "1.8.0_30"}})},
         "Version range [1.8.0_20|1.8.0_30] overlaps with another range."},
        {"range around another",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65", {{"1.8.0_20", "1.8.0_30"}, {"1.8.0_10", "1.8.0_40"}})},
         "Version range [1.8.0_10|1.8.0_40] overlaps with another range."},
        {"disjoint ranges in any order",
         {family("1.8.0_65", "1.8.0_65", "1.8.0_65",
                 {{"1.8.0_40", "1.8.0_50"}, {"1.8.0_01", "1.8.0_05"}, {"1.8.0_20", "1.8.0_30"}})},
         ""},
        {"missing id", {missingId}, "Missing attribute 'id' of a family"},
        {"missing latest", {family("1.8.0_65", "1.8.0_65", "")}, "?parse"},
    };
    for (const auto& c : cases) {
        const std::string error = loadError(c.families);
        // The comparison is made on std::string, since comparing two character pointers would test
        // addresses.
        if (std::string(c.error) == "?parse") {
            // The version parser's own error: any text, but the load must fail.
            EXPECT_NE(error, "") << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST(SecurityBaselinesLoad, KeepsSortedRangeBoundsAndWarnsOfIgnoredRanges) {
    const testlog::Watch log;
    const SecurityBaselines baselines(
        {family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17",
                {{"1.8.0_40", "1.8.0_50"}, {"1.8.0_70", "1.8.0_80"}, {"1.8.0_01", "1.8.0_05"}}, true),
         family("1.6.0_45", "1.6.0_51", "1.6.0_51-b10")});
    EXPECT_NE(
        log.appended().find("Ignore version range [1.8.0_70|1.8.0_80] as it is completely above 1.8.0_65 "
                            "security baseline."),
        std::string::npos);
    ASSERT_EQ(baselines.families().size(), 2u);
    const FamilyBaseline& eight = baselines.families().at(QuillVersionDetails("1.8.0").family());
    std::vector<std::string> bounds;
    for (const auto& bound : eight.rangeBounds) bounds.push_back(bound.toString());
    EXPECT_EQ(bounds, (std::vector<std::string>{"1.8.0_01", "1.8.0_05", "1.8.0_40", "1.8.0_50"}));
    EXPECT_EQ(baselines.defaultFamily().toString(), "1.8");
    EXPECT_EQ(baselines.highestFamily().toString(), "1.8");
}

TEST(SecurityBaselinesLoad, ALaterFamilyOfTheSameKeyReplacesTheEarlier) {
    // Both ids belong to family 1.8. The second node has no ranges, so the empty bounds below
    // prove that the entry is replaced as a whole and not merged.
    const SecurityBaselines baselines({family("1.8.0_20", "1.8.0_20", "1.8.0_20", {{"1.8.0_01", "1.8.0_05"}}),
                                       family("1.8.0_65", "1.8.0_60", "1.8.0_65")});
    // The size must hold before the first entry is dereferenced, hence ASSERT.
    ASSERT_EQ(baselines.families().size(), 1u);
    const FamilyBaseline& eight = baselines.families().begin()->second;
    EXPECT_EQ(eight.baseline.toString(), "1.8.0_60");
    EXPECT_EQ(eight.latest.toString(), "1.8.0_65");
    EXPECT_TRUE(eight.rangeBounds.empty());
}

TEST(SecurityBaselinesClassify, AnswersForEachInstalledVersion) {
    // Families 1.6 and 1.8; 1.7 is not listed, and 9 (a newer scheme's family) is newer than all.
    const SecurityBaselines baselines(
        {family("1.8.0_65", "1.8.0_60", "1.8.0_65-b17", {{"1.8.0_20", "1.8.0_40"}}),
         family("1.6.0_45", "1.6.0_51", "1.6.0_51-b10")});
    // The two expectations are separate because the classification alone does not settle whether a
    // version is current: FamilyNotListed occurs with both answers, depending on how the family
    // compares with the highest listed one.
    struct Case {
        const char* version;
        Classification expected;
        bool current;
    };
    // For 1.8 the baseline is update 60 and the latest is 65-b17, so 62-b01 falls between them and
    // 65-b18 is above by its build alone. In 59-b99 the high build does not make up for the lower
    // update. Versions 30 and 50 get the same answer inside and outside the 20 to 40 range.
    // 1.6.0_45 equals its family's id but is below the baseline of 1.6.0_51, so the id gives no
    // protection.
    const Case cases[] = {
        {"1.8.0_65-b17", Classification::Latest, true},
        {"1.8.0_65-b18", Classification::AboveLatest, true},
        {"1.8.0_66", Classification::AboveLatest, true},
        {"1.8.0_60", Classification::Current, true},  // equal to the baseline
        {"1.8.0_62-b01", Classification::Current, true},
        {"1.8.0_59-b99", Classification::BelowBaseline, false},  // just below the baseline
        {"1.8.0_30", Classification::BelowBaseline, false},      // inside a range
        {"1.8.0_50", Classification::BelowBaseline, false},      // outside every range
        {"1.6.0_45", Classification::BelowBaseline, false},
        {"1.7.0_80-b15", Classification::FamilyNotListed, false},  // older than the highest family
        {"1.9.0_01", Classification::FamilyNotListed, true},       // newer than every listed family
        {"9.0.1+11", Classification::FamilyNotListed, true},
    };
    for (const auto& c : cases) {
        const QuillVersionDetails version(c.version);
        // One side is made a std::string so that the names are compared as text and not as
        // pointers.
        EXPECT_EQ(classificationName(baselines.classify(version)),
                  std::string(classificationName(c.expected)))
            << c.version;
        EXPECT_EQ(baselines.isCurrent(version), c.current) << c.version;
    }
}

}  // namespace
}  // namespace qscrub
