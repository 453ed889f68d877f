// The deployment library bridge against the test world's library, which answers each query with the
// value its knob holds and records every request it receives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "deploy/DeployLibLoader.h"
#include "deploy/DeploymentConfig.h"
#include "TestSupport.h"

namespace {

using testsupport::readTextFile;
using testsupport::writeTextFile;

const char* const kKnobs = "Software\\QuillTestWorld\\Deploy";

std::string fixture(const char* name) {
    std::string path = std::string(QUILL_TESTWORLD_BIN) + "/" + name;
    for (auto& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// A runtime home whose bin folder holds the given fixture libraries under the given names.
std::string makeHome(const std::string& name, bool withRuntimeLibrary,
                     const char* deploySource = "deploy.dll") {
    const std::string home = testsupport::scratchFolder(name);
    CreateDirectoryA((home + "\\bin").c_str(), nullptr);
    CreateDirectoryA((home + "\\lib").c_str(), nullptr);
    if (withRuntimeLibrary)
        CopyFileA(fixture("msvcr100.dll").c_str(), (home + "\\bin\\msvcr100.dll").c_str(), FALSE);
    if (deploySource) CopyFileA(fixture(deploySource).c_str(), (home + "\\bin\\deploy.dll").c_str(), FALSE);
    return home;
}

void setKnob(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kKnobs, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

std::string calls() { return readTextFile(testsupport::temporaryFolder() + "\\qtw_calls.log"); }

struct OperationCase {
    const char* label;
    const char* knob;  // the query's knob, or "CallResult" to make the call itself fail
    DWORD value;
    std::function<bool(DeployLibLoader&)> operation;
    bool expected;
};

class DeployOperations : public ::testing::TestWithParam<OperationCase> {
  protected:
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kKnobs); }
};

TEST_P(DeployOperations, AnswersByTheLibrarysResult) {
    const OperationCase& c = GetParam();
    RegDeleteTreeA(HKEY_CURRENT_USER, kKnobs);
    setKnob(c.knob, c.value);
    DeployLibLoader loader(makeHome(std::string("op-") + c.label, true));
    EXPECT_EQ(c.operation(loader), c.expected);
}

const auto kDisabled = [](DeployLibLoader& l) { return l.isQuillPluginDisabled(); };
const auto kDecisions = [](DeployLibLoader& l) { return l.isPreviousSecurityDecisionsExist(); };
const auto kClear = [](DeployLibLoader& l) { return l.doClearUserPreviousDecisions(); };
const auto kReset = [](DeployLibLoader& l) { return l.doResetUserPreviousDecisions(); };
const auto kBaseline = [](DeployLibLoader& l) { return l.turnOffSecurityBaselineCheck(); };

INSTANTIATE_TEST_SUITE_P(
    Table, DeployOperations,
    ::testing::Values(OperationCase{"disabled", "userWebQuillStatus", 0, kDisabled, true},
                      OperationCase{"enabled", "userWebQuillStatus", 1, kDisabled, false},
                      // A library that fails inside does not say that content is disabled.
                      OperationCase{"status_error", "userWebQuillStatus", 0xFFFFFFFFu, kDisabled, false},
                      OperationCase{"status_call_fails", "CallResult", 0, kDisabled, false},
                      OperationCase{"decisions", "userPreviousDecisionsExist", 1, kDecisions, true},
                      OperationCase{"no_decisions", "userPreviousDecisionsExist", 0, kDecisions, false},
                      OperationCase{"decisions_error", "userPreviousDecisionsExist", 0xFFFFFFFFu, kDecisions,
                                    false},
                      OperationCase{"cleared", "clearUserPreviousDecisions", 1, kClear, true},
                      OperationCase{"clear_call_fails", "CallResult", 0, kClear, false},
                      OperationCase{"reset", "resetUserPreviousDecisions", 1, kReset, true},
                      OperationCase{"reset_refused", "resetUserPreviousDecisions", 0, kReset, false},
                      OperationCase{"baseline_off", "systemConfig", 1, kBaseline, true},
                      OperationCase{"baseline_error", "systemConfig", 0xFFFFFFFFu, kBaseline, false}),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.label); });

TEST(DeployLibLoader, SendsOneQueryPerCallWithItsPeriodAndText) {
    RegDeleteTreeA(HKEY_CURRENT_USER, kKnobs);
    DeployLibLoader loader(makeHome("records", true));
    loader.isPreviousSecurityDecisionsExist();
    loader.doResetUserPreviousDecisions();
    loader.turnOffSecurityBaselineCheck();
    const std::string recorded = calls();
    EXPECT_NE(
        recorded.find("query=userPreviousDecisionsExist size=52 fixed=4,2 flags=1 period=30 text= slots=1"),
        std::string::npos)
        << recorded;
    EXPECT_NE(
        recorded.find("query=resetUserPreviousDecisions size=52 fixed=4,2 flags=1 period=0 text= slots=1"),
        std::string::npos)
        << recorded;
    // The configuration text reaches the library as UTF-16 (the fixture writes it back in UTF-8).
    EXPECT_NE(recorded.find("query=systemConfig size=52 fixed=4,2 flags=1 period=0 "
                            "text=deployment.expiration.check.enabled false slots=1"),
              std::string::npos)
        << recorded;
}

struct LoadCase {
    const char* label;
    bool home;
    bool runtimeLibrary;
    const char* deploySource;
    const char* message;
};

class DeployLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(DeployLoading, RefusesWhatIsMissing) {
    const LoadCase& c = GetParam();
    const std::string home =
        c.home ? makeHome(std::string("load-") + c.label, c.runtimeLibrary, c.deploySource) : "";
    try {
        DeployLibLoader loader(home);
        FAIL() << "loaded";
    } catch (const DeployLibLoader::DeployLibLoaderError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeployLoading,
    ::testing::Values(
        LoadCase{"empty_home", false, false, nullptr, "quillHome is empty. Fail to load deploy lib"},
        // The runtime's own run-time library is required even when deploy.dll is there.
        LoadCase{"no_runtime_library", true, false, "deploy.dll", "Failed to load msvcr library"},
        LoadCase{"no_deploy_library", true, true, nullptr, "Failed to load Deploy library"},
        LoadCase{"no_entry_point", true, true, "msvcr100.dll", "Failed to GetProcAddress(RegisterDeployEx)"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST(DisableSSV, WritesAnEmptyBaselineAddressOnce) {
    const std::string home = makeHome("ssv", false, nullptr);
    const std::string file = home + "\\lib\\deployment.properties";
    DisableSSV(home);
    EXPECT_EQ(readTextFile(file), "deployment.baseline.url=\r\n");
    // An existing file, whatever it holds, is never changed.
    writeTextFile(file, "deployment.baseline.url=https://baseline.example/\r\n");
    DisableSSV(home);
    EXPECT_EQ(readTextFile(file), "deployment.baseline.url=https://baseline.example/\r\n");
}

TEST(DisableSSV, AMissingFolderIsLoggedNotThrown) {
    const std::string home = testsupport::scratchFolder("ssv-no-lib");
    testsupport::LogWatch log;
    EXPECT_NO_THROW(DisableSSV(home));
    bool logged = false;
    for (const auto& record : log.records()) logged |= record.level == "ERROR";
    EXPECT_TRUE(logged);
}

TEST(TurnOffSecurityBaselineCheck, ALibraryThatDoesNotLoadIsLogged) {
    testsupport::LogWatch log;
    EXPECT_NO_THROW(TurnOffSecurityBaselineCheck(""));
    bool logged = false;
    for (const auto& record : log.records())
        logged |= record.message == "DeployLibLoaderError quillHome is empty. Fail to load deploy lib";
    EXPECT_TRUE(logged);
}

}  // namespace
