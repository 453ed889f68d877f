#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "removalreport/QuillScrubPingData.h"

#ifdef _WIN32
// Under Wine the records go to a log of this process's own, so that they cannot crowd out the records
// of tests that read the shared one.
#include "TestSupport.h"
#endif

namespace {

qscrub::RemovalRecord runtime(const std::string& version, int architecture) {
    qscrub::RemovalRecord record;
    record.architecture = architecture;
    record.version = QuillVersionDetails(version);
    record.displayName = "Quill " + version + (architecture == 64 ? " (64-bit)" : "");
    return record;
}

const qscrub::RemovalRecord kSecure64 = runtime("1.8.0_60-b27", 64);
const qscrub::RemovalRecord kOld32 = runtime("1.7.0_79-b15", 32);
const qscrub::RemovalRecord kOlder32 = runtime("1.6.0_45-b06", 32);

// In these rows a secure version is reported with -22, one left in place with -20 and an attempted
// one with its result, 1 or 0. The closing part is ua500 once a removal succeeded, ua101 when
// versions were left and ua100 otherwise. A rule set reduces the report to ua102 alone, even with
// results present, and an empty considered list gives no report at all.
TEST(QuillScrubPingDataTest, Reports) {
    struct Row {
        const char* what;
        std::vector<qscrub::RemovalRecord> considered;
        std::vector<qscrub::RemovalRecord> remaining;
        std::vector<std::pair<qscrub::RemovalRecord, int>> results;
        bool drs;
        bool ignored;
        const char* report;
    };
    const std::vector<Row> rows = {
        {"one secure, one removed",
         {kSecure64, kOld32},
         {},
         {{kOld32, 1}},
         false,
         false,
         "unqvm~-22~1.8.0_60-b27:64;unqvm~1~1.7.0_79-b15:32;uninstaller~ua500~XX"},
        {"nothing considered", {}, {}, {{kOld32, 1}}, false, false, ""},
        {"deployment rule set",
         {kSecure64, kOld32},
         {kOld32},
         {{kOld32, 1}},
         true,
         true,
         "uninstaller~ua102~XX"},
        {"remind me later",
         {kSecure64, kOld32},
         {kOld32},
         {},
         false,
         true,
         "unqvm~-22~1.8.0_60-b27:64;unqvm~-20~1.7.0_79-b15:32;uninstaller~ua101~XX"},
        {"left in place without the flag",
         {kOld32},
         {kOld32},
         {},
         false,
         false,
         "unqvm~-20~1.7.0_79-b15:32;uninstaller~ua101~XX"},
        {"every removal failed",
         {kOld32, kOlder32},
         {},
         {{kOld32, 0}, {kOlder32, 0}},
         false,
         false,
         "unqvm~0~1.7.0_79-b15:32;unqvm~0~1.6.0_45-b06:32;uninstaller~ua100~XX"},
        {"silent, one of two removed",
         {kOld32, kOlder32},
         {},
         {{kOld32, 1}, {kOlder32, 0}},
         false,
         false,
         "unqvm~1~1.7.0_79-b15:32;unqvm~0~1.6.0_45-b06:32;uninstaller~ua500~XX"},
        {"all secure", {kSecure64}, {}, {}, false, false, "unqvm~-22~1.8.0_60-b27:64;uninstaller~ua100~XX"},
    };
    for (const auto& row : rows) {
        qscrub::QuillScrubPingData data;
        data.setConsidered(row.considered);
        data.setRemaining(row.remaining);
        for (const auto& [record, result] : row.results) data.addUninstalledVersion(record, result);
        data.setIsDRS(row.drs);
        // The setter takes no argument, so not calling it is the only way to leave the flag unset.
        if (row.ignored) data.setIsIgnoredByUser();
        EXPECT_EQ(data.createUninstallPing(), row.report) << row.what;
    }
}

TEST(QuillScrubPingDataTest, SecureVersionsAreThoseNeitherRemovedNorLeftByKindArchitectureAndVersion) {
    qscrub::QuillScrubPingData data;
    qscrub::RemovalRecord sameVersionOtherArchitecture = runtime("1.7.0_79-b15", 64);
    qscrub::RemovalRecord kit = kOld32;
    // Same version and architecture as kOld32, so only the kind keeps this record from counting as
    // removed.
    kit.kind = 1;
    data.setConsidered({kOld32, sameVersionOtherArchitecture, kit, kOlder32});
    data.setRemaining({kOlder32});
    // Built anew rather than passed as kOld32, so the match has to be made by value.
    data.addUninstalledVersion(runtime("1.7.0_79-b15", 32), 1);
    // Of the four considered, one was removed and one remains; the other two come back in the
    // order they were considered.
    const auto secure = data.calculateSecureVersions();
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(secure.size(), 2u);
    EXPECT_TRUE(secure[0].sameRuntime(sameVersionOtherArchitecture));
    EXPECT_TRUE(secure[1].sameRuntime(kit));
}

}  // namespace
