#include "online/adapters/install/ProgressInstallation.h"

#include <windows.h>

#include <msi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msi/Msi.h"
#include "RecordingSink.h"
#include "TestSupport.h"
#include "progress/OperationMailbox.h"

namespace {

using progress::OperationReport;

std::string package(const std::string& name) {
    std::string path = std::string(QUILL_TESTWORLD_MSI) + "/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void removeIfInstalled(const std::string& productCode) {
    if (MsiQueryProductStateA(productCode.c_str()) == INSTALLSTATE_DEFAULT) {
        msi::removeProduct(msi::ActionData::removalRequest(productCode));
    }
}

// The fixture package's custom action pauses this long after each report; well above the reader's
// 100 ms poll, so that the reader sees every report even on a loaded machine.
void setPackagePause(DWORD milliseconds) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QuillTestWorld\\Package", 0,
                                             nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExA(key, "StepMs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&milliseconds),
                   sizeof(milliseconds));
    RegCloseKey(key);
}

std::vector<std::string> operationRecords(const testsupport::LogWatch& watch) {
    std::vector<std::string> result;
    for (const std::string& message : watch.messages("INFO")) {
        if (message.compare(0, 10, "Operation ") == 0) result.push_back(message);
    }
    return result;
}

// Whether `expected` appears in `records` in this order, other records allowed in between.
::testing::AssertionResult inOrder(const std::vector<std::string>& records,
                                   const std::vector<std::string>& expected) {
    auto at = records.begin();
    for (const std::string& record : expected) {
        at = std::find(at, records.end(), record);
        if (at == records.end()) {
            return ::testing::AssertionFailure()
                   << record << " missing or out of order in " << ::testing::PrintToString(records);
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class ProgressInstallationRun : public ::testing::Test {
  protected:
    void SetUp() override {
        setPackagePause(500);
        path_ = package("qvm1.8.0_65full.msi");
        code_ = msi::Database(path_).getProperty("ProductCode");
        removeIfInstalled(code_);
    }
    void TearDown() override { removeIfInstalled(code_); }

    std::string path_;
    std::string code_;
};

TEST_F(ProgressInstallationRun, AFollowedInstallationMovesThroughOperations1To7) {
    progress::OperationMailbox observer(progress::kMailboxName);
    RecordingSink sink;
    testsupport::LogWatch watch;
    online::ProgressInstallation installation(sink, nullptr);
    installation.startProgress(true);
    ASSERT_EQ(0, msi::statusValue(installation.executeInstallation(path_, " ")));
    installation.stopProgress();
    EXPECT_EQ((OperationReport{0, 0}), observer.read());

    // Completing chunk k shows the sum of the first k durations over 135 s; completing the last is
    // the done notification, which leaves the bar where it was.
    const std::vector<double> completed = {14.8, 22.2, 44.4, 74.1, 88.9, 96.3};
    const std::vector<double> percents = sink.percents();
    auto from = percents.begin();
    for (double boundary : completed) {
        from = std::find_if(from, percents.end(),
                            [boundary](double p) { return p > boundary - 0.01 && p < boundary + 0.01; });
        ASSERT_NE(percents.end(), from) << "chunk boundary " << boundary << " not shown in order";
    }
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // The timer moves chunk 7 on until its completion report, which the bar does not show.
    EXPECT_GE(percents.back(), 96.3);
    EXPECT_LT(percents.back(), 100.0);

    const std::vector<std::string> expected = {
        "Operation 1 reported",  "Operation 2 reported", "Operation 3 reported",  "Operation 4 started",
        "Operation 4 completed", "Operation 5 started",  "Operation 5 completed", "Operation 6 started",
        "Operation 6 completed", "Operation 7 started",  "Operation 7 completed"};
    EXPECT_TRUE(inOrder(operationRecords(watch), expected));
}

TEST_F(ProgressInstallationRun, AnUnfollowedInstallationStillLeavesTheMailboxEmpty) {
    progress::OperationMailbox observer(progress::kMailboxName);
    RecordingSink sink;
    testsupport::LogWatch watch;
    online::ProgressInstallation installation(sink, nullptr);
    installation.startProgress(false);
    ASSERT_EQ(0, msi::statusValue(installation.executeInstallation(path_, " ")));
    // Under Wine the last report is CreateFolders' second action start, when the installation script
    // runs after the fixture's immediate custom action.
    EXPECT_NE((OperationReport{0, 0}), observer.read()) << "nobody wrote the mailbox";
    installation.stopProgress();
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    EXPECT_TRUE(sink.percents().empty());
    const std::vector<std::string> records = operationRecords(watch);
    EXPECT_TRUE(inOrder(records, {"Operation 1 reported", "Operation 2 reported", "Operation 3 reported"}));
    EXPECT_EQ(records.end(), std::find(records.begin(), records.end(), "Operation 4 started"))
        << "nobody reads the mailbox in this run";
}

TEST_F(ProgressInstallationRun, AFailingPackageAnswersItsStatusAndTheReaderStops) {
    progress::OperationMailbox observer(progress::kMailboxName);
    RecordingSink sink;
    online::ProgressInstallation installation(sink, nullptr);
    installation.startProgress(true);
    const std::string failing = package("qvm1.8.0_65full-fail.msi");
    const std::string failingCode = msi::Database(failing).getProperty("ProductCode");
    EXPECT_EQ(1603, msi::statusValue(installation.executeInstallation(failing, " ")));
    installation.stopProgress();  // the package never reports the end: stop ends the reader
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    EXPECT_FALSE(sink.percents().empty());
    removeIfInstalled(failingCode);
}

}  // namespace
