/*
 * Checks what SysInfo reports about the system: version names, processors, architecture and
 * folders, and also the free functions GetUserShellFolder and getPatchCache. The naming table
 * feeds in made-up versions and so holds on any machine. The remaining system checks read the live
 * one, and several expect a 32-bit process on a 64-bit Windows that reports version 10.0.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cctype>

#include "errors/ComError.h"
#include "files/FileUtils.h"
#include "errors/SysError.h"
#include "sysinfo/SysInfo.h"
#include "TestSupport.h"
#include "errors/MrxError.h"
#include "RowName.h"

namespace {

std::string lower(std::string text) {
    // tolower is undefined for negative values, so a char above 127 has to pass through unsigned
    // char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test must come first: with a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= tail.size() && lower(text.substr(text.size() - tail.size())) == lower(tail);
}

// One row of the naming table: the first line is the input, code the expected version code and
// name the expected system name.
struct NameCase {
    unsigned major, minor, servicePack, productType;
    int code;
    const char* name;
};

class OsName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OsName, FollowsVersionAndProductType) {
    SysInfo::OsVersion version;
    version.major = GetParam().major;
    version.minor = GetParam().minor;
    version.servicePackMajor = GetParam().servicePack;
    version.productType = GetParam().productType;
    // The code depends on major and minor alone, whereas the name also takes in the product type
    // and the service pack.
    EXPECT_EQ(SysInfo::versionCodeFor(version.major, version.minor), GetParam().code);
    EXPECT_EQ(SysInfo::osNameFor(version), GetParam().name);
}

// These are the values Windows itself uses for the product type in its version structures.
constexpr unsigned kWorkstation = 1, kDomainController = 2, kServer = 3;

INSTANTIATE_TEST_SUITE_P(
    Table, OsName,
    ::testing::Values(
        NameCase{4, 10, 0, kWorkstation, 0, "win32"}, NameCase{5, 0, 4, kServer, 0, "win32-sp4"},
        NameCase{5, 1, 3, kWorkstation, 1, "winxp-sp3"}, NameCase{5, 2, 2, kServer, 1, "win2003-sp2"},
        NameCase{6, 0, 0, kWorkstation, 2, "winvista"}, NameCase{6, 0, 2, kServer, 2, "winlong-sp2"},
        NameCase{6, 1, 1, kWorkstation, 3, "win7-sp1"}, NameCase{6, 1, 0, kDomainController, 3, "win2008R2"},
        NameCase{6, 2, 0, kWorkstation, 4, "win8"}, NameCase{6, 2, 0, kServer, 4, "win2012"},
        NameCase{6, 3, 0, kWorkstation, 5, "win81"}, NameCase{6, 3, 0, kServer, 5, "win2012R2"},
        NameCase{6, 4, 0, kWorkstation, 6, "6.4"}, NameCase{10, 0, 0, kWorkstation, 6, "10.0"},
        NameCase{10, 0, 0, kServer, 6, "10.0"}, NameCase{11, 2, 0, kWorkstation, 6, "11.2"}),
    [](const auto& info) {
        return rowname::of(info.param.major, info.param.minor, info.param.servicePack,
                           info.param.productType);
    });

TEST(OsVersion, TheTestPrefixIsWindows10) {
    EXPECT_EQ(SysInfo::osVersion().major, 10u);
    EXPECT_EQ(SysInfo::osVersionCode(), 6);
    EXPECT_EQ(SysInfo::osName(), "10.0");
}

TEST(Processors, CountsGrowFromPackagesToLogicalProcessors) {
    const SysInfo::ProcessorInfo info = SysInfo::getProcessorInfo();
    EXPECT_GE(info.packages, 1u);
    EXPECT_GE(info.cores, info.packages);
    EXPECT_GE(info.logical, info.cores);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // The system's count is of logical processors, so it is compared with logical and not with
    // cores or packages.
    EXPECT_EQ(info.logical, system.dwNumberOfProcessors);
}

TEST(Architecture, A32BitProcessOnTheWin64Prefix) {
    EXPECT_TRUE(SysInfo::isWow64());
    EXPECT_TRUE(SysInfo::is64BitOS());
    // The architecture named is that of the system, not of this 32-bit process.
    EXPECT_EQ(SysInfo::archName(), "amd64");
    const std::string wow64 = SysInfo::getSystemWow64Dir();
    EXPECT_TRUE(endsWith(wow64, "\\syswow64")) << wow64;
    EXPECT_TRUE(FileUtils::isDirectory(wow64));
}

TEST(Folders, AreTheSystemsFoldersWithoutTrailingSeparators) {
    const std::string temp = SysInfo::getTempDir();
    // Both sides read the folder that TestSupport.h put into TMP before main, and both must have
    // cut the trailing separator.
    EXPECT_EQ(temp, testsupport::temporaryFolder());
    EXPECT_NE(temp.back(), '\\');
    const std::string module = SysInfo::getProcessModulePath();
    // The check is tied to the name of the test program, so renaming its build target means
    // changing it here too.
    EXPECT_TRUE(endsWith(module, "\\windows_sysinfo_tests.exe")) << module;

    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(lower(SysInfo::getWindowsDir()), lower(windows));
    // A 32-bit process is also told "system32"; the redirection to syswow64 happens when files are
    // opened, not in the name.
    EXPECT_EQ(lower(SysInfo::getSystemDir()), lower(std::string(windows) + "\\system32"));
    EXPECT_TRUE(FileUtils::isDirectory(SysInfo::getCommonAppDataDir()));
    const std::string common = SysInfo::getCommonProgramFilesDir();
    EXPECT_TRUE(endsWith(common, "\\Program Files (x86)\\Common Files")) << common;
    const std::string low = SysInfo::getUserAppDataLowDir();
    EXPECT_TRUE(endsWith(low, "\\AppData\\LocalLow")) << low;

    // The buffer variant has to agree with getUserAppDataLowDir, which was read just above.
    char buffer[kUserShellFolderBufferSize] = {};
    ASSERT_TRUE(GetUserShellFolder(buffer));
    EXPECT_EQ(std::string(buffer), low);
}

TEST(Folders, AFailedLookupNamesTheFolderAndMode) {
    try {
        // 0x7e stands for no folder, so the lookup fails; the message must give the number in
        // hexadecimal and the mode in decimal.
        SysInfo::SHGetFolderPathAdapter(0x7e, 1);
        FAIL() << "no exception";
    } catch (const MrxError<ComError>& error) {
        EXPECT_NE(std::string(error.what()).find("SHGetFolderPath(0x7e, mode=1)"), std::string::npos)
            << error.what();
        EXPECT_LT(error.hresult(), 0);
    }
}

TEST(PatchCache, LivesBelowTheMakersFolder) {
    const std::string base = SysInfo::getCommonAppDataDir();
    EXPECT_EQ(getPatchCache(32), base + "\\Corvane\\Quill\\installcache");
    EXPECT_EQ(getPatchCache(64), base + "\\Corvane\\Quill\\installcache_x64");
    // The argument is a width in bits: 86, as in "x86", is refused just like 0 and a negative
    // width.
    for (int arch : {0, 86, -32}) {
        try {
            getPatchCache(arch);
            ADD_FAILURE() << "accepted " << arch;
        } catch (const std::runtime_error& error) {
            // Undecorated on purpose.
            EXPECT_STREQ(error.what(), "getPatchCache() failed, invalid arch passed");
        }
    }
}

}  // namespace
