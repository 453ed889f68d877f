#include "state/UpdatePolicy.h"

#include <cstring>
#include <vector>

#include "StateFixture.h"
#include "RowName.h"

namespace {

using UpdatePolicyTest = StateTest;

std::string temporaryDirectory() {
    char buffer[MAX_PATH + 1] = {};
    // The path comes back with a trailing backslash, so callers append a file name directly.
    GetTempPathA(sizeof(buffer), buffer);
    return buffer;
}

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void touch(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

TEST_F(UpdatePolicyTest, PolicyValuesAreWrittenAndReadBackAsText) {
    ASSERT_TRUE(SetPolicyValue("US", "Country"));
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, kPolicy, "Country"), "US");
    // The array starts without a zero, so the terminator has to come from GetPolicyValue. "US" and
    // its zero fill the 3 bytes exactly.
    char country[3] = {'x', 'x', 'x'};
    ASSERT_TRUE(GetPolicyValue("Country", country, sizeof(country)));
    EXPECT_STREQ(country, "US");
    // Null deletes the value. The second deletion fails because nothing is left to delete.
    EXPECT_TRUE(SetPolicyValue(nullptr, "Country"));
    EXPECT_FALSE(SetPolicyValue(nullptr, "Country"));
    EXPECT_FALSE(GetPolicyValue("Country", country, sizeof(country)));
}

TEST_F(UpdatePolicyTest, WithoutThePolicyKeyDeletionAndReadingFail) {
    char buffer[8];
    EXPECT_FALSE(SetPolicyValue(nullptr, "Country"));
    EXPECT_FALSE(GetPolicyValue("Country", buffer, sizeof(buffer)));
}

TEST_F(UpdatePolicyTest, TextTooLongForTheBufferIsRefusedAndLeavesItEmpty) {
    ASSERT_TRUE(SetPolicyValue("USA", "Country"));
    // "USA" needs 4 bytes with its zero, one more than there is room for. The result must be empty
    // text, not a shortened "US".
    char country[3];
    EXPECT_FALSE(GetPolicyValue("Country", country, sizeof(country)));
    EXPECT_EQ(country[0], '\0');
}

TEST_F(UpdatePolicyTest, TooLongAValueIsLogged) {
    ASSERT_TRUE(SetPolicyValue("0123456789", "VisitorId"));
    // Ten characters and a zero make 11 bytes against 4, which the registry answers with 234
    // (ERROR_MORE_DATA). The watch starts after the write, so only records of the read count.
    char buffer[4];
    LogWatch log;
    EXPECT_FALSE(GetPolicyValue("VisitorId", buffer, sizeof(buffer)));
    EXPECT_TRUE(log.saw("RegQueryValueEx(VisitorId): Error:234, ErrorCode:"));
}

// Whatever a policy value's type, the buffer comes back as terminated text or as nothing at all.
TEST_F(UpdatePolicyTest, AValueThatIsNotAStringCountsAsAbsent) {
    const std::string filled(8, 'A');
    const DWORD number = 7;
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        bool read;
    };
    const Case cases[] = {
        {"REG_SZ that fits", REG_SZ, "US", 3, true},
        {"REG_EXPAND_SZ that fits", REG_EXPAND_SZ, "US", 3, true},
        {"REG_SZ without its zero", REG_SZ, "US", 2, true},
        {"REG_SZ filling the buffer without a zero", REG_SZ, filled.data(), 8, false},
        {"REG_BINARY", REG_BINARY, filled.data(), 8, false},
        {"REG_MULTI_SZ", REG_MULTI_SZ, "US\0\0", 4, false},
        {"REG_DWORD", REG_DWORD, &number, sizeof(number), false},
        {"REG_NONE", REG_NONE, filled.data(), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetPolicyValue("x", "Country"));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPolicy, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        RegSetValueExA(key, "Country", 0, c.type, static_cast<const BYTE*>(c.data), c.size);
        RegCloseKey(key);
        char buffer[8];
        std::memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(GetPolicyValue("Country", buffer, sizeof(buffer)), c.read);
        EXPECT_EQ(std::memchr(buffer, '\0', sizeof(buffer)) != nullptr, true);
        EXPECT_EQ(std::string(buffer), c.read ? "US" : "");
    }
}

// The name becomes part of the test's name, so it may hold only letters and digits.
struct PingCase {
    const char* name;
    bool pings;
    const char* storedCountry;  // null: none
    bool lookupExpected;
    const char* expectedCountry;
    const char* expectedPostStatus;  // "<absent>" when deleted
};

class StorePingSettingsTest : public StateTest, public ::testing::WithParamInterface<PingCase> {};

TEST_P(StorePingSettingsTest, StoresWhatTheUpdateCheckerReads) {
    const PingCase& c = GetParam();
    // An old address is stored first, so that the test can tell a value that was replaced or
    // deleted from one that was never touched.
    ASSERT_TRUE(SetPolicyValue("https://old/status", "PostStatusUrl"));
    if (c.storedCountry) {
        ASSERT_TRUE(SetPolicyValue(c.storedCountry, "Country"));
    }
    // The source and the lookup both work on this buffer. It starts empty, so an empty result
    // shows that no country was filled in.
    char country[3] = {};
    bool looked = false;
    PingSettingsSource source;
    source.pingsEnabled = c.pings;
    source.installMethod = "qchrome";
    source.postStatusUrl = "https://localhost/ping";
    source.countryCode = country;
    // Records that it was called and answers with a country no case has stored, so "DE" can only
    // have come from here.
    source.lookUpCountry = [&] {
        looked = true;
        std::strcpy(country, "DE");
        return true;
    };
    StorePingSettings(source);
    EXPECT_EQ(looked, c.lookupExpected);
    EXPECT_STREQ(country, c.expectedCountry);
    // The method is expected in every case, with pings off as well.
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, kPolicy, "Method"), "qchrome");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, kPolicy, "PostStatusUrl"), c.expectedPostStatus);
}

// A stored "FR" is used without a lookup; with none stored the lookup runs and gives "DE". With
// pings off the stored "FR" must not reach the buffer, and the old status address must be gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorePingSettingsTest,
    ::testing::Values(PingCase{"StoredCountry", true, "FR", false, "FR", "https://localhost/ping"},
                      PingCase{"LookedUpCountry", true, nullptr, true, "DE", "https://localhost/ping"},
                      PingCase{"PingsOff", false, "FR", false, "", "<absent>"}),
    [](const ::testing::TestParamInfo<PingCase>& info) { return info.param.name; });

struct CacheCase {
    const char* name;
    const char* url;
    const char* expectedName;
};

class CachedFileNameTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(CachedFileNameTest, NamesTheCachedDocument) {
    EXPECT_EQ(cachedVersionXmlFileName(GetParam().url, "C:\\Temp\\"),
              std::string("C:\\Temp\\") + GetParam().expectedName);
}

// A plain address keeps its last path segment. With a query the name is "qupdate_", eight hex
// digits and ".xml"; text that is no address gets no extension. The digits are fixed here, so a
// change to how they are computed fails the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, CachedFileNameTest,
    ::testing::Values(CacheCase{"PlainFile", "https://localhost/qvm/update/version.xml", "version.xml"},
                      CacheCase{"QueryHashed", "https://localhost/qvm/update/version.xml?arch=x86&v=2",
                                "qupdate_5e1e7866.xml"},
                      CacheCase{"NotAnAddressBlanksSkipped", "not a url", "qupdate_7ee7e6c1"}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return info.param.name; });

struct VersionCase {
    DWORD platform, major, minor;
    bool expected;
};

class TransferJobTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(TransferJobTest, OnlyNtSixAndFivePointOne) {
    EXPECT_EQ(hasTransferJobState(GetParam().platform, GetParam().major, GetParam().minor),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferJobTest,
                         ::testing::Values(VersionCase{VER_PLATFORM_WIN32_NT, 6, 1, true},
                                           VersionCase{VER_PLATFORM_WIN32_NT, 6, 3, true},
                                           VersionCase{VER_PLATFORM_WIN32_NT, 5, 1, true},
                                           VersionCase{VER_PLATFORM_WIN32_NT, 5, 2, false},
                                           VersionCase{VER_PLATFORM_WIN32_NT, 10, 0, false},
                                           VersionCase{VER_PLATFORM_WIN32_WINDOWS, 6, 1, false}),
                         [](const auto& info) {
                             return rowname::of(info.param.platform, info.param.major, info.param.minor);
                         });

TEST_F(UpdatePolicyTest, ResetRemovesThePendingUpdateEverywhere) {
    const std::string temp = temporaryDirectory();
    // The process id keeps the name apart from files of other running tests.
    const std::string localFile =
        temp + "quill-pending-update-" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string url = "https://localhost/qvm/update/version.xml?arch=x86&v=2";
    // The name is made from the same address that is stored below as VersionXmlURL, so that the
    // reset can find the file through the registry.
    const std::string cached = cachedVersionXmlFileName(url, temp);
    touch(localFile);
    touch(cached);
    const std::vector<const char*> names = {
        "InstallOptions",    "UpdateDescription",  "UpdateTitle1", "UpdateTitle2",
        "UpdateMoreInfoUrl", "BalloonTitle",       "BalloonTip",   "DlgCaption",
        "MoreInfoTxt",       "PreDownld",          "UrlInfo",      "NumTries",
        "LastUDCheckTime",   "VersionXmlChecksum", "Country",      "PreDownldStatus"};
    for (const char* name : names) ASSERT_TRUE(SetPolicyValue("v", name));
    ASSERT_TRUE(SetPolicyValue(localFile.c_str(), "LocalFileName"));
    ASSERT_TRUE(SetPolicyValue("job", "TransferJobID"));
    ASSERT_TRUE(SetPolicyValue("https://localhost/ping", "PostStatusUrl"));
    // This value belongs to the current user's hive, while the others are checked under the local
    // machine, so it is written with the fixture's helper.
    putString(HKEY_CURRENT_USER, kPolicy, "VersionXmlURL", url);

    ResetUpdatePolicy();

    EXPECT_FALSE(fileExists(localFile));
    EXPECT_FALSE(fileExists(cached)) << cached;
    for (const char* name : names) EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kPolicy, name), "<absent>") << name;
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kPolicy, "LocalFileName"), "<absent>");
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, kPolicy, "VersionXmlURL"), "<absent>");
    // Not part of a pending update.
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, kPolicy, "PostStatusUrl"), "https://localhost/ping");
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the size is set first.
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExA(&version));
    // The expectation follows the system the test runs on: on 6.1 TransferJobID must be gone, on
    // 10.0 "job" must still be there.
    const bool jobState =
        hasTransferJobState(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, kPolicy, "TransferJobID"), jobState ? "<absent>" : "job");
}

}  // namespace
