#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "AuRegistry.h"
#include "au/AutoUpdateInstall.h"
#include "au/Config.h"
#include "au/InstalledState.h"
#include "msi/Msi.h"
#include "TestSupport.h"

namespace {

using namespace autest;

std::string package(const std::string& name) {
    std::string path = std::string(QUILL_TESTWORLD_MSI) + "/" + name;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string installedMarker() {
    const auto value = raw("Software\\QuillTestWorld\\AU", "Installed");
    // The marker text makes a missing value differ from an empty one in a failure message; c_str()
    // cuts off the stored terminating zero.
    return value ? std::string(value->data.c_str()) : std::string("<absent>");
}

class AutoUpdateInstallTest : public ::testing::Test {
  protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    static void clean() {
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        // Its result is ignored, since usually no product is there to remove. The product goes
        // before the keys, so that anything its removal leaves behind is deleted as well.
        MsiConfigureProductExA(au::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                               "REBOOT=ReallySuppress");
        removePolicyKeys();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillworks\\Auto Update");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\QuillTestWorld\\AU");
    }
    // Returns void because the ASSERT macros leave the function with a plain return.
    static void seed(const std::string& name) {
        ASSERT_NO_THROW(::msi::installProduct(::msi::ActionData::installRequest(package(name)))) << name;
    }
    static int install(bool enable = true, const std::string& name = "au.msi") {
        return au::msi::install()({package(name), enable});
    }
};

TEST_F(AutoUpdateInstallTest, NothingInstalledIsStateZeroWithoutAskingTheRegistry) {
    // A version value with no installed product behind it; detection must not be misled by it.
    putString("SOFTWARE\\Quillworks\\Auto Update", "AUVersion", "2.8.65.17");
    testsupport::LogWatch log;
    const au::InstalledState state = au::InstalledState::detect();
    EXPECT_EQ(state.state, au::InstalledState::kNone);
    EXPECT_EQ(log.messages("TRACE"), std::vector<std::string>{"No Old AU Version found"});
}

// The installed component's cached package names a version that does not parse: detection falls back
// to the registry's AUVersion, and without it finds nothing.
TEST_F(AutoUpdateInstallTest, AnUnreadablePackageVersionFallsBackToTheRegistry) {
    struct Row {
        const char* what;
        const char* registryVersion;  // nullptr: no AUVersion value
        std::int32_t state;
        const char* level;
        const char* record;
    };
    const Row rows[] = {
        {"registry names the version", "2.8.0.0", au::InstalledState::kComplete, "TRACE",
         "Found AU version in Registry: <2.8.0.0>"},
        {"registry value missing", nullptr, au::InstalledState::kNone, "WARNING",
         "Error initializing AU state"},
    };
    for (const Row& row : rows) {
        clean();
        seed("au-2.8.0.0.msi");
        char cached[MAX_PATH] = {};
        DWORD size = sizeof(cached);
        ASSERT_EQ(MsiGetProductInfoA(au::kProductCode, INSTALLPROPERTY_LOCALPACKAGE, cached, &size),
                  static_cast<UINT>(ERROR_SUCCESS));
        MSIHANDLE database = 0;
        ASSERT_EQ(MsiOpenDatabaseA(cached, MSIDBOPEN_TRANSACT, &database), static_cast<UINT>(ERROR_SUCCESS));
        MSIHANDLE view = 0;
        ASSERT_EQ(MsiDatabaseOpenViewA(database,
                                       "UPDATE `Property` SET `Value` = 'not-a-version' WHERE `Property` = "
                                       "'ProductVersion'",
                                       &view),
                  static_cast<UINT>(ERROR_SUCCESS));
        EXPECT_EQ(MsiViewExecute(view, 0), static_cast<UINT>(ERROR_SUCCESS));
        MsiCloseHandle(view);
        EXPECT_EQ(MsiDatabaseCommit(database), static_cast<UINT>(ERROR_SUCCESS));
        MsiCloseHandle(database);
        if (row.registryVersion) {
            putString("SOFTWARE\\Quillworks\\Auto Update", "AUVersion", row.registryVersion);
        } else {
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillworks\\Auto Update");
        }
        testsupport::LogWatch log;
        const au::InstalledState state = au::InstalledState::detect();
        EXPECT_EQ(state.state, row.state) << row.what;
        EXPECT_TRUE(log.contains("TRACE", "Found AU version in MSI: <not-a-version>")) << row.what;
        EXPECT_TRUE(log.contains(row.level, row.record)) << row.what;
    }
}

TEST_F(AutoUpdateInstallTest, AFreshInstallWritesTheDefaultNotificationAndNoSchedule) {
    EXPECT_EQ(install(), 0);
    const au::InstalledState state = au::InstalledState::detect();
    EXPECT_EQ(state.state, au::InstalledState::kComplete);
    EXPECT_EQ(state.version.text(), "2.8.65.17");
    EXPECT_EQ(dword(kChecker, "NotifyDownload"), 1u);
    EXPECT_EQ(dword(kChecker, "NotifyInstall"), 0u);
    EXPECT_FALSE(raw(kChecker, "Frequency"));
    // Installing with enable = true leaves the disable property empty; with false the marker ends
    // in "disable=1".
    EXPECT_EQ(installedMarker(), "version=2.8.65.17;disable=");
}

TEST_F(AutoUpdateInstallTest, TheSameVersionCompleteIsNotUpgraded) {
    seed("au.msi");
    testsupport::LogWatch log;
    // An equal version already counts as not upgradeable. The call passes false on purpose: had
    // the package run, the marker checked below would end in "disable=1".
    EXPECT_EQ(install(false), au::msi::install::kNotUpgradeable);
    EXPECT_TRUE(log.contains("INFO",
                             "AU is not upgradeable - Installed version (2.8.65.17) >= the bundled version "
                             "(2.8.65.17)."));
    // Nothing was run: the marker still has the first installation's property.
    EXPECT_EQ(installedMarker(), "version=2.8.65.17;disable=");
}

TEST_F(AutoUpdateInstallTest, AnIncompleteComponentIsRemovedAndReinstalled) {
    seed("au.msi");
    const std::string qusched = au::InstalledState::folder() + "\\qusched.exe";
    // Windows Installer still has the product registered, but one of its files is gone, which is
    // what makes the state incomplete.
    ASSERT_TRUE(DeleteFileA(qusched.c_str()));
    testsupport::LogWatch log;
    const au::InstalledState state = au::InstalledState::detect();
    EXPECT_EQ(state.state, au::InstalledState::kIncomplete);
    EXPECT_EQ(log.messages("WARNING"),
              std::vector<std::string>{"Expected AU executable " + qusched + " not found."});
    // The bundled version equals the installed one, yet this succeeds: the version comparison
    // stops only a complete component.
    EXPECT_EQ(install(), 0);
    EXPECT_EQ(au::InstalledState::detect().state, au::InstalledState::kComplete);
    EXPECT_NE(GetFileAttributesA(qusched.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AutoUpdateInstallTest, ALegacyComponentIsReplacedAndItsChoicesCarriedOver) {
    seed("au-2.6.0.12.msi");
    // The legacy package keeps its schedule as plain numbers under the policy key, so dword() can
    // read it.
    ASSERT_EQ(dword(kPolicy, "UpdateSchedule"), 7u);
    EXPECT_EQ(au::InstalledState::detect().version.text(), "2.6.0.12");
    EXPECT_EQ(install(false), 0);
    EXPECT_EQ(au::InstalledState::detect().version.text(), "2.8.65.17");
    bool valid = false;
    EXPECT_EQ(au::Config(au::Layout::Current).getSchedule(valid), (au::Schedule{1060, 7, 45}));
    EXPECT_TRUE(valid);
    // The upgrade converted the value: it is now protected text under the checker key, not a
    // REG_DWORD.
    EXPECT_EQ(raw(kChecker, "Frequency")->type, static_cast<DWORD>(REG_SZ));
    // Download 0 and install 1 are the opposite of a fresh install's defaults, so they must come
    // from the old component.
    EXPECT_EQ(dword(kChecker, "NotifyDownload"), 0u);
    EXPECT_EQ(dword(kChecker, "NotifyInstall"), 1u);
    EXPECT_EQ(installedMarker(), "version=2.8.65.17;disable=1");
}

// A component of major version 1 is never removed before the new package is installed. What the new
// package then does is left open here: this fixture shares the one product code detection knows, and
// the Windows Installer refuses a second version of one product (1638), so nothing goes over it.
TEST_F(AutoUpdateInstallTest, AMajorVersionOneComponentIsNeverRemoved) {
    seed("au-1.9.0.3.msi");
    const au::InstalledState before = au::InstalledState::detect();
    EXPECT_EQ(before.state, au::InstalledState::kComplete);
    EXPECT_EQ(before.version.text(), "1.9.0.3");
    testsupport::LogWatch log;
    install();
    EXPECT_FALSE(log.containsPrefix("INFO", "MsiConfigureProductEx(")) << "the component was removed";
    EXPECT_EQ(MsiQueryProductStateA(au::kProductCode), INSTALLSTATE_DEFAULT);
    EXPECT_NE(GetFileAttributesA((au::InstalledState::folder() + "\\qusched.exe").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(AutoUpdateInstallTest, ACurrentLayoutComponentKeepsItsProtectedSchedule) {
    seed("au-2.8.0.0.msi");
    au::Config(au::Layout::Current).setSchedule({0x0201, 22, 5});
    // Type 1 differs from the default type 0, so a reset during the upgrade would be noticed
    // below.
    au::Config(au::Layout::Current).setNotifyType(1);
    EXPECT_EQ(install(), 0);
    bool valid = false;
    EXPECT_EQ(au::Config(au::Layout::Current).getSchedule(valid), (au::Schedule{0x0201, 22, 5}));
    EXPECT_EQ(au::Config(au::Layout::Current).getNotifyType(), 1);
}

TEST_F(AutoUpdateInstallTest, AWindowsInstallerFailureIsItsStatus) {
    testsupport::LogWatch log;
    const int result = install(true, "no-such-package.msi");
    EXPECT_GT(result, 0);
    // A failed installation must not leave the default notification values behind.
    EXPECT_FALSE(raw(kChecker, "NotifyDownload"));
    EXPECT_EQ(au::InstalledState::detect().state, au::InstalledState::kNone);
}

// A package that cannot replace the installed component leaves that one in place.
TEST_F(AutoUpdateInstallTest, AnUnusablePackageLeavesTheOldComponentInstalled) {
    seed("au-2.6.0.12.msi");
    testsupport::LogWatch log;
    const int result = install(true, "no-such-package.msi");
    EXPECT_GT(result, 0);
    const au::InstalledState after = au::InstalledState::detect();
    EXPECT_NE(after.state, au::InstalledState::kNone);
    EXPECT_EQ(after.version.text(), "2.6.0.12");
}

}  // namespace
