#include "progress/InstallCallback.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "progress/OperationMailbox.h"
#include "RowName.h"

namespace {

using progress::OperationReport;

// An operation of 0 stands for text that names no tracked action.
struct ActionCase {
    const char* text;
    std::int32_t operation;
};

class InstallCallbackActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(InstallCallbackActions, MapsTheActionToItsOperation) {
    EXPECT_EQ(GetParam().operation, InstallCallback::operationOf(GetParam().text)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Progress, InstallCallbackActions,
    ::testing::Values(ActionCase{"Action 17:05:30: CostInitialize. Computing space requirements", 1},
                      ActionCase{"Action 17:05:31: InstallInitialize.", 2},
                      ActionCase{"Action 17:05:31: CreateFolders. Creating folders", 3},
                      ActionCase{"Action 17:05:31: InstallFiles. Copying new files", 0},
                      ActionCase{"Action 17:05:31: CostInitialize", 0},    // no period
                      ActionCase{"Action  17:05:31: CostInitialize.", 0},  // two blanks shift the pieces
                      ActionCase{"Action 17:05:31: costinitialize.", 0},   // the names are exact
                      ActionCase{"CostInitialize.", 0}, ActionCase{"", 0}),
    [](const auto& info) { return rowname::of(rowname::exact(info.param.text)); });

TEST(InstallCallback, WritesTheStartOfItsOperationsOnly) {
    const std::string name = "QuillInstallCallbackTest-" + std::to_string(GetCurrentProcessId());
    // The mailbox has to exist while the callback writes. The process id in its name keeps test
    // runs at the same time apart.
    progress::OperationMailbox mailbox(name.c_str());
    InstallCallback callback(name);
    callback.message(InstallCallback::kActionStart, 0, "Action 17:05:31: InstallInitialize.");
    EXPECT_EQ((OperationReport{2, 1}), mailbox.read());
    // InstallFiles maps to 0, and such an action must leave the last report in place rather than
    // overwrite it with 0.
    callback.message(InstallCallback::kActionStart, 0, "Action 17:05:31: InstallFiles. Copying new files");
    // The same text sent as an action start below gives {3, 1}, so only the message type keeps it
    // out here.
    callback.message(0x09000000, 0,
                     "Action 17:05:31: CreateFolders.");  // progress message: not an action start
    EXPECT_EQ((OperationReport{2, 1}), mailbox.read());
    callback.message(InstallCallback::kActionStart, 0, "Action 17:05:31: CreateFolders.");
    EXPECT_EQ((OperationReport{3, 1}), mailbox.read());
}

TEST(InstallCallback, WithoutAMailboxTheMessageIsLoggedNotThrown) {
    InstallCallback callback("QuillInstallCallbackTest-none-" + std::to_string(GetCurrentProcessId()));
    EXPECT_NO_THROW(callback.message(InstallCallback::kActionStart, 0, "Action 17:05:30: CostInitialize."));
}

}  // namespace
