#include <gtest/gtest.h>

#include <windows.h>

#include <msi.h>

#include <algorithm>
#include <array>
#include <regex>
#include <string>
#include <vector>

#include "inventory/ProductCodeTrackers.h"
#include "registry/Registry.h"

namespace {

// Product codes as the test world's package generator forms them (testworld/tools/make_package.py).
constexpr const char* kRuntime18 = "{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}";     // 1.8.0_65, 32-bit
constexpr const char* kRuntime17x64 = "{5E81B3C7-2A6D-4F19-9C02-6B64170080F0}";  // 1.7.0_80, 64-bit
constexpr const char* kKit18 = "{32D7E9B2-C415-11E7-B93C-52A1F4180650}";         // development kit 1.8.0_65
constexpr const char* kGlimmer = "{11113B9E-58C1-4A6D-9E72-2240032A7C3E}";       // companion toolkit 2.2.40
// The Nvs runtime 9.0.1 has a generated product code and is found through upgrade code family 9.
constexpr const char* kNvs9 = "{B86C31C6-179D-5306-AE67-86AE8E37C5C9}";

// What the product code alone must yield. The update can be read from a runtime's code, giving 65
// as the fourth item, while the kit's fourth item is 0 although the package is 1.8.0_65.
struct Expected {
    const char* code;
    int kind;
    int architecture;
    std::array<int, 6> items;
};

const Expected kTemplateProducts[] = {
    {kRuntime18, 0, 32, {1, 8, 0, 65, -1, -1}},
    {kRuntime17x64, 0, 64, {1, 7, 0, 80, -1, -1}},
    {kKit18, 1, 32, {1, 8, 0, 0, -1, -1}},
    {kGlimmer, 2, 32, {2, 2, 40, 0, 0, 0}},
};

// A copy of the tracked fields, so results can be compared after the tracker has moved on or been
// destroyed. Of the uninstaller it keeps just whether one was set.
struct Seen {
    std::string code;
    int kind;
    int architecture;
    QuillVersionDetails version;
    bool hasUninstaller;
};

std::vector<Seen> walk(InstalledQuillTracker& tracker) {
    std::vector<Seen> seen;
    while (const TrackedProduct* product = tracker.next()) {
        seen.push_back({product->productCode, product->kind, product->architecture, product->version,
                        product->uninstaller != nullptr});
        // Stops a tracker that never returns null, after 1001 products. ADD_FAILURE() is used
        // because FAIL() returns without a value and cannot stand in a function that returns a
        // vector.
        if (seen.size() > 1000) {
            ADD_FAILURE() << "the tracker does not end";
            break;
        }
    }
    return seen;
}

class ProductCodeTrackers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The prefix is a fresh copy of the pristine one: walked before anything is installed, the top
        // tracker must find nothing.
        {
            // This walk must come before the installations below. Its outcome is stored, since by
            // the time a test can check it the packages are there. The extra next() records that
            // an exhausted tracker stays exhausted.
            const auto tracker = createInstalledQuillTracker();
            pristineWalk() = walk(*tracker);
            pristineWalkEnded() = tracker->next() == nullptr;
        }
        // The packages' custom action pauses after every progress step unless told not to.
        Registry(HKEY_CURRENT_USER, false, 0, "HKCU")
            .open("Software\\QuillTestWorld\\Package", Registry::Mode::Create)
            .setDword("StepMs", 0);
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        for (const char* file : {"qvm1.8.0_65full.msi", "qvm1.7.0_80full64.msi", "qpt1.8.0_65.msi",
                                 "glimmer2.2.40.msi", "qvm9.0.1.msi"}) {
            const std::string path = std::string(QUILL_TESTWORLD_MSI) + "/" + file;
            installResults().push_back(MsiInstallProductA(path.c_str(), ""));
        }
    }

    void SetUp() override {
        // A failed installation ends the test here, before its body could report misleading
        // missing products.
        for (UINT result : installResults()) {
            ASSERT_EQ(result, 0u) << "a fixture package did not install";
        }
    }

    static std::vector<Seen>& pristineWalk() {
        static std::vector<Seen> seen;
        return seen;
    }
    static bool& pristineWalkEnded() {
        static bool ended = false;
        return ended;
    }

    static std::vector<UINT>& installResults() {
        static std::vector<UINT> results;
        return results;
    }
};

TEST_F(ProductCodeTrackers, FindNothingWhereNothingIsInstalled) {
    // The message part is evaluated only when the check fails, that is, when the vector has an
    // element. On success front() is not called on the empty vector.
    EXPECT_TRUE(pristineWalk().empty()) << pristineWalk().front().code;
    EXPECT_TRUE(pristineWalkEnded());
}

TEST_F(ProductCodeTrackers, KnownCodesGiveKindArchitectureAndVersionFromTheTemplate) {
    KnownProductCodeInstalledQuillTracker tracker;
    const auto seen = walk(tracker);
    // Five packages are installed but four are expected: the code of the 9.0.1 runtime matches no
    // template and has to be passed over without ending the walk.
    ASSERT_EQ(seen.size(), std::size(kTemplateProducts));
    for (const auto& expected : kTemplateProducts) {
        const auto found =
            std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.code == expected.code; });
        ASSERT_NE(found, seen.end()) << expected.code;
        EXPECT_EQ(found->kind, expected.kind) << expected.code;
        EXPECT_EQ(found->architecture, expected.architecture) << expected.code;
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(found->version.item(i), expected.items[i]) << expected.code << " item " << i;
        }
        // This tracker identifies products but leaves the uninstaller unset.
        EXPECT_FALSE(found->hasUninstaller);
    }
    EXPECT_EQ(tracker.next(), nullptr);
}

// The Windows Installer under Wine accepts MsiEnumProducts indexes only in sequence across the whole
// process, so a second walk begun in the middle of the first makes the first one's next index fail.
TEST_F(ProductCodeTrackers, EnumerationFailureNamesTheIndexAndTheStatus) {
    KnownProductCodeInstalledQuillTracker first;
    // Two steps take the first tracker past the start of the enumeration. The second tracker then
    // starts again from index 0, so the next index the first one asks for is out of sequence.
    ASSERT_NE(first.next(), nullptr);
    ASSERT_NE(first.next(), nullptr);
    KnownProductCodeInstalledQuillTracker second;
    ASSERT_NE(second.next(), nullptr);
    try {
        first.next();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // Which index fails depends on where the products that match no template lie in the enumeration.
        const std::regex form(
            R"(ProductCodeTrackers\(\d+\) at KnownProductCodeInstalledQuillTracker::next\(\): )"
            R"(MsiEnumProducts\([1-9]\d*\) failed with error=\[87\])");
        EXPECT_TRUE(std::regex_match(text, form)) << text;
    }
}

struct UpgradeCase {
    const char* name;
    std::vector<std::string> expected;
};

// Walks a fresh tracker of the given type and returns the codes. On the way it checks that an
// upgrade code reveals no version: the items and the text are empty, and must be filled from
// elsewhere.
template <class Tracker>
std::vector<std::string> codesOf() {
    Tracker tracker;
    std::vector<std::string> codes;
    for (const auto& seen : walk(tracker)) {
        EXPECT_EQ(seen.version.itemCount(), 0u) << seen.code;
        EXPECT_TRUE(seen.version.text().empty());
        EXPECT_FALSE(seen.hasUninstaller);
        codes.push_back(seen.code);
    }
    return codes;
}

TEST_F(ProductCodeTrackers, UpgradeCodeTrackersFindTheRelatedProductsOfTheirKindAndArchitecture) {
    // The extra parentheses are needed because the preprocessor would take the comma in <0, 32>
    // for a separator between macro arguments.
    EXPECT_EQ((codesOf<UpgradeCodeInstalledQuillTracker<0, 32>>()), std::vector<std::string>{kNvs9});
    // The kit is 1.8.0 and the 64-bit runtime 1.7.0. The upgrade codes start at release 9, so
    // neither is found this way.
    EXPECT_TRUE((codesOf<UpgradeCodeInstalledQuillTracker<1, 32>>()).empty());
    EXPECT_TRUE((codesOf<UpgradeCodeInstalledQuillTracker<0, 64>>()).empty());
    EXPECT_TRUE((codesOf<UpgradeCodeInstalledQuillTracker<1, 64>>()).empty());

    // codesOf() drops kind and architecture, so a second tracker is stepped by hand to see that
    // both follow the template arguments.
    UpgradeCodeInstalledQuillTracker<0, 32> tracker;
    const TrackedProduct* product = tracker.next();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->kind, 0);
    EXPECT_EQ(product->architecture, 32);
}

TEST_F(ProductCodeTrackers, NvsTrackerWalksEveryUpgradeCodeTrackerOfThisSystem) {
    NvsUpgradeCodeInstalledQuillTracker tracker;
    const auto seen = walk(tracker);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, kNvs9);
    EXPECT_EQ(tracker.next(), nullptr);
}

TEST_F(ProductCodeTrackers, TopTrackerHandsOutTemplateProductsThenUpgradeCodeProducts) {
    const auto tracker = createInstalledQuillTracker();
    const auto seen = walk(*tracker);
    // Four template products plus the one found by upgrade code. A product reported by both ways
    // would raise the count.
    ASSERT_EQ(seen.size(), std::size(kTemplateProducts) + 1);
    std::vector<std::string> first;
    for (std::size_t i = 0; i < std::size(kTemplateProducts); ++i) {
        first.push_back(seen[i].code);
    }
    std::vector<std::string> expected;
    for (const auto& product : kTemplateProducts) {
        expected.push_back(product.code);
    }
    // The order inside the first group depends on the enumeration, so both lists are sorted. The
    // order of the groups is still checked, as the first four positions are compared apart from
    // the last.
    std::sort(first.begin(), first.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(first, expected);
    EXPECT_EQ(seen.back().code, kNvs9);
    // Asked twice, so that a tracker which starts over after its end would be caught.
    EXPECT_EQ(tracker->next(), nullptr);
    EXPECT_EQ(tracker->next(), nullptr);
}

TEST(UpgradeCodeIterator, WalksReleasesNineToNinetyNine) {
    struct Case {
        int kind;
        int bits;
        const char* first;
        const char* last;
    };
    // The release number sits at different places: the runtime codes end in 0009 to 0099, while in
    // the kit codes a zero follows it, giving 0090 to 0990.
    const Case cases[] = {
        {0, 32, "{6C2F81D4-9A57-4E3B-A16D-391463220009}", "{6C2F81D4-9A57-4E3B-A16D-391463220099}"},
        {1, 64, "{64D7E9B2-C415-11E7-B93C-52A1F4200090}", "{64D7E9B2-C415-11E7-B93C-52A1F4200990}"},
    };
    for (const auto& c : cases) {
        UpgradeCodeIterator iterator(c.kind, c.bits);
        std::vector<std::string> codes;
        // An empty Guid marks the end. Releases 9 to 99 make 99 - 9 + 1 = 91 codes, and the check
        // in the loop stops an iterator that runs past them.
        for (Guid code = iterator.next(); code != Guid(); code = iterator.next()) {
            codes.push_back(code.toString());
            ASSERT_LE(codes.size(), 91u);
        }
        ASSERT_EQ(codes.size(), 91u);
        EXPECT_EQ(codes.front(), c.first);
        EXPECT_EQ(codes.back(), c.last);
        // Asking again after the end must give the empty Guid once more, not restart at release 9.
        EXPECT_EQ(iterator.next(), Guid());
    }
}

TEST(UpgradeCodeIterator, RefusesKindsWithoutUpgradeCodes) {
    try {
        // Kind 2 is that of the companion toolkit, which is found by its product code template
        // instead. The constructor itself refuses it, before any code is requested.
        UpgradeCodeIterator iterator(2, 32);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("(): Unrecognized product type"), std::string::npos) << text;
    }
}

}  // namespace
