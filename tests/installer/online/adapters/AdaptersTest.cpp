#include <gtest/gtest.h>

#include "online/adapters/partner/PartnerAdapter.h"
#include "online/adapters/removal/RemovalAdapter.h"
#include "online/adapters/removal/RemovalDetection.h"
#include "RemovalFakes.h"
#include "TestSupport.h"

namespace online {
namespace {

// Windows module lookup by path expects backslashes, and the tests compare this exact string with
// the path the adapter asks about.
std::string fixtureLibrary() {
    std::string path = std::string(QUILL_TESTWORLD_BIN) + "/quill_sp.dll";
    for (auto& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

TEST(PartnerAdapter, LoadsOnlyALibraryTheChecksStillHold) {
    const std::string path = fixtureLibrary();
    bool held = false;
    PartnerAdapter adapter([&held, &path](const std::string& asked) { return held && asked == path; });
    testsupport::LogWatch watch;
    EXPECT_FALSE(adapter.init(path));
    EXPECT_TRUE(watch.contains("ERROR", "Partner library is not held: " + path));
    EXPECT_TRUE(watch.contains("ERROR", "Failed to load:" + path));
    EXPECT_EQ(adapter.getOffer("adapter-pref"), -1);

    held = true;
    EXPECT_TRUE(adapter.init(path));
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
    EXPECT_EQ(adapter.getOffer("adapter-pref"), 0);  // the fixture's default answer
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "no deployment follows an offer of 0";
}

TEST(PartnerAdapter, FreesTheLibraryOnceItHasDeployed) {
    const std::string path = fixtureLibrary();
    RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\QuillTestWorld\\Sponsor", "Offer", REG_DWORD, "\x04\0\0\0",
                    4);
    PartnerAdapter adapter([](const std::string&) { return true; });
    ASSERT_TRUE(adapter.init(path));
    EXPECT_EQ(adapter.getOffer("adapter-pref"), 4);
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "an offer of 4 is deployed later";
    EXPECT_EQ(adapter.deploy("https://partner", 4), 0);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuillTestWorld\\Sponsor");
}

TEST(RemovalAdapter, RunsTheRemovalAndLogsWhatItGathered) {
    qscrub::testing::FakeEnvironment environment;
    environment.installed = {qscrub::testing::runtime("1.6.0_45-b06"),
                             qscrub::testing::runtime("1.8.0_65-b17")};
    // The baseline puts 1.6.0_45 below 1.6.0_51. The report then considers 1.6.0_45-b06 but not
    // 1.8.0_65-b17, the version also given as the adapter's own runtime.
    qscrub::BaselineFamilyNode six;
    six.hasId = true;
    six.id = "1.6.0_45";
    six.baselineVersion = "1.6.0_51";
    six.latestVersion = "1.6.0_51-b10";
    environment.baselines = qscrub::SecurityBaselines({six});
    qscrub::testing::ScriptedScreens screens;
    RemovalAdapter adapter(environment, screens, qscrub::OwnRuntime{32, QuillVersionDetails("1.8.0_65-b17")});

    testsupport::LogWatch watch;
    adapter.run(true);
    EXPECT_TRUE(watch.contains("INFO",
                               "Removal report: considered=1.6.0_45-b06:32; uninstalled=1.6.0_45-b06:32=1; "
                               "remaining=; drs=0; ignored=0"));

    // Interactive, the user postpones ("remind me later"): nothing is removed.
    environment.installed.push_back(qscrub::testing::runtime("1.6.0_30"));
    // The fake accumulates removals, so the one from the unattended run must be cleared before
    // checking that this run adds none.
    environment.uninstalled.clear();
    screens.script = {{1, ""}};
    adapter.run(false);
    EXPECT_TRUE(environment.uninstalled.empty());
    // `calls` is not cleared between the runs, so a single entry also shows that the unattended
    // run asked for no screen.
    EXPECT_EQ(screens.calls, std::vector<std::string>{"scrub"});
    EXPECT_TRUE(watch.contains("INFO",
                               "Removal report: considered=1.6.0_30:32; uninstalled=; remaining=1.6.0_30:32; "
                               "drs=0; ignored=1"));
}

TEST(RemovalDetection, KeepsWhatWasDetectedAndNamesTheBundle) {
    struct Case {
        int kind;
        int architecture;
        const char* version;
        int mode;
        const char* displayName;
    };
    // Build suffixes and leading zeros drop out of the display name: "1.8.0_51-b16" gives "Update
    // 51" and "1.7.0_05" gives "Update 5". The text "2.2.40" appears under two kinds to show that
    // the kind decides whether a product name precedes it.
    const Case cases[] = {
        {0, 32, "1.8.0_51-b16", quillmode::kNormal, "Quill 8 Update 51"},
        {0, 64, "1.7.0_05", quillmode::kStatic, "Quill(TM) 7 Update 5 (64-bit)"},
        {1, 32, "1.8.0_65-b17", quillmode::kNotDetermined, "Quill SE Development Kit 8 Update 65"},
        {2, 32, "2.2.40", quillmode::kNotDetermined, "Glimmer 2.2.40"},
        {0, 32, "2.2.40", quillmode::kNormal, "2.2.40"},  // no runtime name for that scheme: its text
    };
    for (const auto& c : cases) {
        InstalledQuill installed;
        installed.kind = c.kind;
        installed.architecture = c.architecture;
        installed.version = QuillVersionDetails(c.version);
        installed.mode = c.mode;
        installed.productCode = "{5E81B3C7-2A6D-4F19-9C02-6B3218051F0}";
        const qscrub::InstalledRecord record = toRemovalRecord(installed);
        EXPECT_EQ(record.kind, c.kind) << c.version;
        EXPECT_EQ(record.architecture, c.architecture) << c.version;
        // The record keeps the full version text, build suffix included, even where the display
        // name shortens it.
        EXPECT_EQ(record.version.text(), c.version);
        EXPECT_EQ(record.mode, c.mode) << c.version;
        EXPECT_EQ(record.productCode, installed.productCode);
        EXPECT_EQ(record.displayName, c.displayName) << c.version;
    }
}

}  // namespace
}  // namespace online
