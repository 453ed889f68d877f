#include "state/MakerState.h"

#include "StateFixture.h"

namespace {

using MakerStateTest = StateTest;

TEST_F(MakerStateTest, QuillworksValueCountsOnlyWhenNotEmpty) {
    // Starts non-empty to show that a failed read clears the text instead of leaving the old one.
    std::string text = "stale";
    EXPECT_FALSE(GetQuillworksValue("InstallerXmlURL", text));
    EXPECT_EQ(text, "");
    // A value that exists but is empty counts as missing, too.
    putString(HKEY_LOCAL_MACHINE, kMaker, "InstallerXmlURL", "");
    EXPECT_FALSE(GetQuillworksValue("InstallerXmlURL", text));
    putString(HKEY_LOCAL_MACHINE, kMaker, "InstallerXmlURL", "https://localhost/x.xml");
    EXPECT_TRUE(GetQuillworksValue("InstallerXmlURL", text));
    EXPECT_EQ(text, "https://localhost/x.xml");
}

TEST_F(MakerStateTest, SetQuillworksKeyWritesAndDeletesAndTakesAnAbsentValueAsCleared) {
    SetQuillworksKey("value", "Name");
    // The length is given because the constructor would otherwise stop at the null, which is part
    // of the stored data.
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "Name"), std::string("value\0", 6));
    SetQuillworksKey("", "Name");
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "Name"), "<absent>");
    LogWatch log;
    SetQuillworksKey("", "Name");  // nothing to delete: already cleared, no error record
    EXPECT_FALSE(log.saw("delete value (HKLM\\SOFTWARE\\Quillworks\\Name) error"));
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "Name"), "<absent>");
}

// One stored status, the text appended to it and the outcome; extended tells whether the old text
// is kept in front.
struct AppendCase {
    const char* name;
    int storedLength;  // -1: no value
    const char* appended;
    int expectedLength;
    bool extended;
};

class AppendInstallStatusTest : public StateTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendInstallStatusTest, ExtendsOrReplaces) {
    const AppendCase& c = GetParam();
    // The -1 for "no value" must not reach the constructor, where it would turn into a huge
    // length.
    const std::string stored(c.storedLength < 0 ? 0 : c.storedLength, 's');
    if (c.storedLength >= 0) putString(HKEY_LOCAL_MACHINE, kMaker, "InstallStatus", stored);
    EXPECT_TRUE(AppendInstallStatus(c.appended));
    const std::string expected = c.extended ? stored + c.appended : c.appended;
    // An empty outcome is not stored as an empty string: the value itself is deleted.
    if (expected.empty()) {
        EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "InstallStatus"), "<absent>");
    } else {
        EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "InstallStatus"), expected + '\0');
        // Checks the case's own numbers, so that a wrong stored length cannot pass unnoticed.
        EXPECT_EQ(static_cast<int>(expected.size()), c.expectedLength);
    }
}

// The limit is on the stored length: 127 characters are still extended, to 128, while 128 are
// replaced, leaving just the 1 appended. Appending nothing to 10 characters deletes the value
// rather than keeping them.
INSTANTIATE_TEST_SUITE_P(Cases, AppendInstallStatusTest,
                         ::testing::Values(AppendCase{"NoValue", -1, "S1", 2, false},
                                           AppendCase{"Short", 3, "S2", 5, true},
                                           AppendCase{"Longest127", 127, "x", 128, true},
                                           AppendCase{"Exactly128", 128, "x", 1, false},
                                           AppendCase{"Of130Replaced", 130, "S3", 2, false},
                                           AppendCase{"EmptyDeletes", 10, "", 0, false}),
                         [](const ::testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

TEST_F(MakerStateTest, ClearMSIStatusWithoutTheMakersKeyGoesAhead) {
    LogWatch log;
    // A missing key means there is nothing to clear, so it is logged but still returns success.
    EXPECT_EQ(ClearMSIStatus(), ERROR_SUCCESS);
    EXPECT_TRUE(log.saw("Could not find HKEY_LOCAL_MACHINE, SOFTWARE\\Quillworks registry key."));
}

TEST_F(MakerStateTest, ClearMSIStatusDeletesWhatIsThere) {
    // Only one of the two values exists in this round, so the absence of the other must not count
    // as a failure.
    putDword(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusError", 1603);
    EXPECT_EQ(ClearMSIStatus(), ERROR_SUCCESS);
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusError"), "<absent>");
    putDword(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusError", 1603);
    putDword(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusExtendedError", 5);
    EXPECT_EQ(ClearMSIStatus(), ERROR_SUCCESS);
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusError"), "<absent>");
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusExtendedError"), "<absent>");
}

TEST_F(MakerStateTest, GetMSIStatusReadsBothOrReportsTheFirstError) {
    DWORD error = 0;
    DWORD extended = 0;
    LogWatch log;
    EXPECT_EQ(GetMSIStatus(error, extended), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(log.saw("Could not open the registry key."));

    putDword(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusError", 1603);
    EXPECT_EQ(GetMSIStatus(error, extended), ERROR_FILE_NOT_FOUND);
    // The first value is delivered although the call as a whole fails on the second, so a caller
    // has to check the return code before using the pair.
    EXPECT_EQ(error, 1603u);
    EXPECT_TRUE(log.saw("Could not get MSIStatusExtendedError registry value."));

    putDword(HKEY_LOCAL_MACHINE, kMaker, "MSIStatusExtendedError", 1920);
    EXPECT_EQ(GetMSIStatus(error, extended), ERROR_SUCCESS);
    EXPECT_EQ(extended, 1920u);
}

TEST_F(MakerStateTest, QueryCurMSIValueReadsTheUpgradedVersion) {
    const std::string key = "SOFTWARE\\Quillworks\\Quill Runtime Environment\\1.8.0_65\\MSI";
    char buffer[64];
    // Holds the buffer's capacity on entry. It is set again before each later call, because the
    // query may overwrite it with a data length.
    DWORD size = sizeof(buffer);
    LogWatch log;
    EXPECT_FALSE(QueryCurMSIValue(buffer, &size));
    EXPECT_TRUE(log.saw("-- QueryCurMSIValue: Open failed."));
    // With the key present but no value in it, the failure moves from the open to the query, which
    // has its own log record.
    HKEY created = createKey(HKEY_LOCAL_MACHINE, key);
    RegCloseKey(created);
    size = sizeof(buffer);
    EXPECT_FALSE(QueryCurMSIValue(buffer, &size));
    EXPECT_TRUE(log.saw("-- QueryCurMSIValue: Query failed."));
    putString(HKEY_LOCAL_MACHINE, key, "FROMVERSIONFULL", "1.8.0_51-b16");
    size = sizeof(buffer);
    ASSERT_TRUE(QueryCurMSIValue(buffer, &size));
    EXPECT_STREQ(buffer, "1.8.0_51-b16");
}

// The flag is the mere presence of the subkey. Clearing it leaves the maker's key in place, and
// clearing it twice reports ERROR_FILE_NOT_FOUND, unlike SetQuillworksKey, which takes an absent
// value as cleared.
TEST_F(MakerStateTest, SilentInstallFlagIsASubkeyOfTheMakersKey) {
    EXPECT_EQ(SetSilentInstallFlag(), 0);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillworks\\SilentInstall"));
    EXPECT_EQ(ClearSilentInstallFlag(), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillworks\\SilentInstall"));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kMaker));
    EXPECT_EQ(ClearSilentInstallFlag(), ERROR_FILE_NOT_FOUND);
}

// The default needs the metrics key to exist: without the key the call fails, with the key but no
// value it succeeds with "YY".
TEST_F(MakerStateTest, RegDeployStatusDefaultsToYY) {
    std::string status;
    EXPECT_FALSE(GetRegDeployStatus(status));
    HKEY created = createKey(HKEY_LOCAL_MACHINE, kMetrics);
    RegCloseKey(created);
    ASSERT_TRUE(GetRegDeployStatus(status));
    EXPECT_EQ(status, "YY");
    putString(HKEY_LOCAL_MACHINE, kMetrics, "RegDeployStatus", "NY");
    ASSERT_TRUE(GetRegDeployStatus(status));
    EXPECT_EQ(status, "NY");
}

}  // namespace
