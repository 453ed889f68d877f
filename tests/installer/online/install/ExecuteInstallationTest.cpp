#include <windows.h>

#include <msi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "online/install/ExecuteInstallation.h"
#include "msi/Msi.h"
#include "TestSupport.h"

namespace {

std::string package(const std::string& name) {
    std::string path = std::string(QUILL_TESTWORLD_MSI) + "/" + name;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

bool isInstalled(const std::string& productCode) {
    // Only a product that is really installed counts; an advertised or unknown one gives another
    // state.
    return MsiQueryProductStateA(productCode.c_str()) == INSTALLSTATE_DEFAULT;
}

void removeIfInstalled(const std::string& productCode) {
    if (isInstalled(productCode)) {
        msi::removeProduct(msi::ActionData::removalRequest(productCode));
    }
}

// Collects the text of each action start, one per line, and drops the other kinds of message.
class ActionStarts : public msi::Callback {
  public:
    void message(std::uint32_t kind, std::uint32_t, const std::string& text) override {
        if (kind == INSTALLMESSAGE_ACTIONSTART) {
            texts += text + "\n";
        }
    }
    std::string texts;
};

struct StatusCase {
    const char* name;
    const char* package;
    int status;
    bool installed;
};

class ExecuteInstallationStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExecuteInstallationStatus, AnswersTheStatus) {
    const StatusCase& c = GetParam();
    const std::string path = package(c.package);
    const std::string code = msi::Database(path).getProperty("ProductCode");
    removeIfInstalled(code);
    ActionStarts callback;
    EXPECT_EQ(c.status,
              msi::statusValue(ExecuteInstallation("", path, " QTW_CASE=1  TRANSFORMS=", &callback)));
    EXPECT_EQ(c.installed, isInstalled(code));
    EXPECT_NE(std::string::npos, callback.texts.find(" CostInitialize.")) << callback.texts;
    removeIfInstalled(code);
}

// A required reboot must come back as 0, just like plain success; 1603 is Windows Installer's
// fatal error. The lambda's names become part of the test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Online, ExecuteInstallationStatus,
    ::testing::Values(StatusCase{"Installs", "qvm1.8.0_65full.msi", 0, true},
                      StatusCase{"RebootRequiredIsSuccess", "qvm1.8.0_65full-reboot.msi", 0, true},
                      StatusCase{"FailingPackage", "qvm1.8.0_65full-fail.msi", 1603, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(ExecuteInstallation, MissingPackageGivesTheInstallerStatus) {
    testsupport::LogWatch watch;
    const int status =
        msi::statusValue(ExecuteInstallation("", package("no-such-package.msi"), " ", nullptr));
    EXPECT_NE(0, status);
    EXPECT_NE(1603, status);
    EXPECT_TRUE(watch.containsPrefix("ERROR", "Exception with message '"));
}

TEST(ExecuteInstallation, WritesTheVerboseLogGiven) {
    const std::string path = package("qvm1.8.0_65full.msi");
    const std::string code = msi::Database(path).getProperty("ProductCode");
    removeIfInstalled(code);
    const std::string log = testsupport::scratchFolder("msilog") + "\\install.log";
    ASSERT_EQ(0, msi::statusValue(ExecuteInstallation(log, path, " ", nullptr)));
    std::ifstream in(log, std::ios::binary);
    ASSERT_TRUE(in.good()) << log;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(content.size(), 100u);
    removeIfInstalled(code);
}

}  // namespace
