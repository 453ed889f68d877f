#include "removal/WindowsRemovalEnvironment.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>

#include "files/FileUtils.h"
#include "RemovalFakes.h"

namespace qscrub {
namespace {

// Satisfies the constructor; none of these tests depends on detected runtimes.
class NoDetection : public RuntimeDetection {
  public:
    std::vector<InstalledRecord> detect(unsigned) override { return {}; }
};

std::string windowsFolder() {
    char folder[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, folder)));
    return folder;
}

TEST(WindowsRemovalEnvironment, FindsTheDeploymentRuleSetFileOnly) {
    NoDetection detection;
    WindowsRemovalEnvironment environment(detection, "https://localhost:9/none.xml");
    const std::string folder = windowsFolder() + "\\Helion\\Quill\\Deployment";
    const std::string file = folder + "\\DeploymentRuleSet.qar";
    // Clears a leftover of either kind, since each call removes only its own: a file here, an
    // empty folder below.
    DeleteFileA(file.c_str());
    RemoveDirectoryA(file.c_str());
    EXPECT_FALSE(environment.hasDeploymentRuleSet());

    // Creates the missing parent folders as well, which the file written further down relies on.
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, file.c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_FALSE(environment.hasDeploymentRuleSet()) << "a folder of that name is no rule set";
    RemoveDirectoryA(file.c_str());

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // check and can be deleted afterwards.
    std::ofstream(file) << "rules";
    EXPECT_TRUE(environment.hasDeploymentRuleSet());
    DeleteFileA(file.c_str());
}

TEST(WindowsRemovalEnvironment, AFailedUninstallAnswersFalse) {
    NoDetection detection;
    WindowsRemovalEnvironment environment(detection, "https://localhost:9/none.xml");
    auto record = testing::runtime("1.6.0_45");
    record.productCode = "{5E81B3C7-2A6D-4F19-9C02-6B3216045999}";  // not installed
    EXPECT_FALSE(environment.uninstall(record));
}

TEST(WindowsRemovalEnvironment, AnUnreachableBaselineDocumentThrows) {
    NoDetection detection;
    WindowsRemovalEnvironment environment(detection, "https://localhost:9/applet/quillLatestVersion.xml");
    EXPECT_ANY_THROW(environment.loadBaselines());
}

}  // namespace
}  // namespace qscrub
