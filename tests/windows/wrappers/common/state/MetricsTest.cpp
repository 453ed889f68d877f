#include "state/Metrics.h"

#include "StateFixture.h"

namespace {

using MetricsTest = StateTest;

TEST_F(MetricsTest, GetQvmMetricsLogsAMissingKey) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    LogWatch log;
    EXPECT_EQ(GetQvmMetrics(nullptr, "InstallAttempts", &value, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(log.saw("GetQvmMetrics() - RegOpenKeyEx(InstallAttempts): Error:2, ErrorCode:"));
}

TEST_F(MetricsTest, GetQvmMetricsReadsFromTheMetricsKeyOrAGivenOne) {
    putDword(HKEY_LOCAL_MACHINE, kMetrics, "InstallAttempts", 3);
    DWORD value = 0;
    DWORD size = sizeof(value);
    LogWatch log;
    EXPECT_EQ(GetQvmMetrics(nullptr, "InstallAttempts", &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    // Reset before each query, as the size goes in as capacity and may come back changed.
    size = sizeof(value);
    EXPECT_EQ(GetQvmMetrics(nullptr, "UpdateCount", &value, &size), ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMetrics, 0, KEY_READ, &key), ERROR_SUCCESS);
    // One byte cannot hold the 4-byte DWORD, which forces ERROR_MORE_DATA, the 234 in the expected
    // record.
    char small[1];
    size = sizeof(small);
    EXPECT_EQ(GetQvmMetrics(key, "InstallAttempts", small, &size), ERROR_MORE_DATA);
    RegCloseKey(key);
    const std::string records = log.text();
    // A value that is simply absent is returned as an error but not logged.
    EXPECT_EQ(records.find("RegQueryValueEx(UpdateCount)"), std::string::npos);
    EXPECT_NE(records.find("GetQvmMetrics() - RegQueryValueEx(InstallAttempts): Error:234, ErrorCode:"),
              std::string::npos);
}

// The first read returns 3 and removes the value, so the second gives -1 for absent. A value of
// another type gives -2.
TEST_F(MetricsTest, OfferedCountIsTakenOnce) {
    EXPECT_EQ(takeOfferedSpCount(), -1);
    putDword(HKEY_LOCAL_MACHINE, kMetrics, "OfferedSPCnt", 3);
    EXPECT_EQ(takeOfferedSpCount(), 3);
    EXPECT_EQ(takeOfferedSpCount(), -1);
    putDword(HKEY_LOCAL_MACHINE, kMetrics, "OfferedSPCnt", 3, REG_BINARY);
    EXPECT_EQ(takeOfferedSpCount(), -2);
}

}  // namespace
