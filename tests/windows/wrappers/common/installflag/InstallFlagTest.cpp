#include "installflag/InstallFlag.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sysinfo/SysInfo.h"
#include "log/Logger.h"
#include "LogText.h"
#include "TestSupport.h"

namespace {

// True for directories as well as files. A failure to read the attributes counts as absent,
// whatever its reason.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Builds the path from this executable's own location, so the helper is found whatever the current
// directory is.
std::string besideThisProgram(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string text = path;
    return text.substr(0, text.find_last_of('\\') + 1) + name;
}

class InstallFlagTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH + 1] = {};
        GetTempPathA(sizeof(temp), temp);
        // Wine reuses process ids, and a link an earlier run left (Wine cannot remove it) keeps its
        // folder: take the next name that is free.
        static int counter = 0;
        bool created = false;
        for (int attempt = 0; attempt < 1000 && !created; ++attempt) {
            folder_ = std::string(temp) + "QuillFlagTest-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(++counter);
            created = CreateDirectoryA(folder_.c_str(), nullptr) != 0;
        }
        ASSERT_TRUE(created) << folder_;
        flag_ = folder_ + "\\Corvane\\Quill\\QUILL_INSTALL_FLAG";
    }
    void TearDown() override {
        releaseInstallFlag();
        DeleteFileA(flag_.c_str());
        RemoveDirectoryA((folder_ + "\\Corvane\\Quill").c_str());
        DeleteFileA((folder_ + "\\Corvane").c_str());
        RemoveDirectoryA((folder_ + "\\Corvane").c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    std::string folder_;
    std::string flag_;
};

TEST_F(InstallFlagTest, PathCreatesTheDirectories) {
    EXPECT_EQ(installFlagPath(folder_), flag_);
    EXPECT_TRUE(exists(folder_ + "\\Corvane\\Quill"));
    // A trailing backslash on the folder must not be doubled in the path.
    EXPECT_EQ(installFlagPath(folder_ + "\\"), flag_);
}

TEST_F(InstallFlagTest, NoFileAndAStaleFileAreNotBusy) {
    EXPECT_FALSE(isInstallFlagBusy(folder_));
    // The question above has already created the directories, otherwise this write would fail. The
    // temporary stream closes at the end of the statement, so the file is left with no owner.
    std::ofstream(flag_).put('x');
    ASSERT_TRUE(exists(flag_));
    EXPECT_FALSE(isInstallFlagBusy(folder_));
    // Asking is not passive: a stale file is deleted by the question itself.
    EXPECT_FALSE(exists(flag_));
}

// An installer that ended without its delete-on-close (killed, or a copy made read-only by hand)
// leaves a file nobody holds; that must not keep every later installer out.
TEST_F(InstallFlagTest, AReadOnlyFlagNobodyHoldsIsStaleAndIsTaken) {
    ASSERT_EQ(installFlagPath(folder_), flag_);
    std::ofstream(flag_).put('x');
    ASSERT_TRUE(SetFileAttributesA(flag_.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(isInstallFlagBusy(folder_));
    EXPECT_FALSE(exists(flag_));
    EXPECT_TRUE(acquireInstallFlag(folder_));
}

// A link planted at the flag's name (a host symbolic link under Wine, standing in for the link a
// standard user may make) never takes what it points at with it.
TEST_F(InstallFlagTest, AStaleFlagIsNeverDeletedThroughALink) {
    ASSERT_EQ(installFlagPath(folder_), flag_);
    const std::string victim = folder_ + "\\victim.txt";
    std::ofstream(victim).put('v');
    ASSERT_TRUE(testsupport::makeSymbolicLink(flag_, victim, false));
    const testlog::Watch log;
    EXPECT_FALSE(isInstallFlagBusy(folder_));
    EXPECT_TRUE(exists(victim));
    if (GetProcAddress(GetModuleHandleA("ntdll"), "wine_get_version") == nullptr) {
        // Windows opens the link itself and removes it.
        EXPECT_FALSE(exists(flag_));
        EXPECT_TRUE(acquireInstallFlag(folder_));
    } else {
        // Wine opens what a host link points at, so the link cannot be removed without deleting
        // through it: it stays, said so in the log, and the flag cannot be taken.
        EXPECT_TRUE(exists(flag_));
        EXPECT_NE(log.appended().find("Not deleting [" + flag_ + "]: it opens as ["), std::string::npos);
        EXPECT_FALSE(acquireInstallFlag(folder_));
    }
    DeleteFileA(victim.c_str());
}

TEST_F(InstallFlagTest, AcquiredFlagExistsUntilReleased) {
    ASSERT_TRUE(acquireInstallFlag(folder_));
    EXPECT_TRUE(holdsInstallFlag());
    EXPECT_TRUE(exists(flag_));
    const testlog::Watch log;
    EXPECT_FALSE(acquireInstallFlag(folder_));
    EXPECT_NE(log.appended().find("Fail to set installation flag, ErrorCode is 80"), std::string::npos);
    releaseInstallFlag();
    EXPECT_FALSE(holdsInstallFlag());
    EXPECT_FALSE(exists(flag_));
    releaseInstallFlag();  // nothing held: nothing happens
}

TEST_F(InstallFlagTest, WithoutADirectoryThereIsNoFlag) {
    // A file where the product's directory must go.
    std::ofstream(folder_ + "\\Corvane").put('x');
    const testlog::Watch watch;
    EXPECT_EQ(installFlagPath(folder_), "");
    EXPECT_FALSE(acquireInstallFlag(folder_));
    EXPECT_FALSE(isInstallFlagBusy(folder_));
    const std::string log = watch.appended();
    EXPECT_NE(log.find("Fail to create directory " + folder_ + "\\Corvane\\Quill\\, ErrorCode is "),
              std::string::npos);
    EXPECT_NE(log.find("Fail to get the file path for Quill install flag "), std::string::npos);
}

TEST_F(InstallFlagTest, FlagHeldByAnotherProcessIsBusyAndLeftAlone) {
    const std::string suffix = std::to_string(GetCurrentProcessId());
    const std::string readyName = "QuillFlagTestReady" + suffix;
    const std::string releaseName = "QuillFlagTestRelease" + suffix;
    // Both events exist before the child starts, because the helper only opens them by name and
    // exits with 3 if one is missing. They are manual-reset and start unsignalled.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
    ASSERT_TRUE(ready && release);

    // The program and the folder are quoted since either path may contain spaces; the helper
    // insists on exactly three arguments.
    std::string command = "\"" + besideThisProgram("installflag_holder.exe") + "\" \"" + folder_ + "\" " +
                          readyName + " " + releaseName;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        << command;
    // Waiting for the process as well ends the wait at once if the helper exits early: the result
    // is then WAIT_OBJECT_0 + 1 and the assertion fails without using up the minute.
    HANDLE waits[2] = {ready, child.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0)
        << "the holder did not take the flag";

    EXPECT_TRUE(isInstallFlagBusy(folder_));
    EXPECT_TRUE(exists(flag_));
    // The failed attempt must not disturb the other process's flag, so busy and existence are
    // checked again after it.
    EXPECT_FALSE(acquireInstallFlag(folder_));
    EXPECT_TRUE(isInstallFlagBusy(folder_));
    EXPECT_TRUE(exists(flag_));

    SetEvent(release);
    // Waits for the process to end, not just for the signal, so the release is complete before the
    // file is checked.
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(exists(flag_));
    EXPECT_FALSE(isInstallFlagBusy(folder_));
    // TearDown releases this one.
    EXPECT_TRUE(acquireInstallFlag(folder_));
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    CloseHandle(ready);
    CloseHandle(release);
}

TEST(InstallFlagDefaultFolderTest, LivesUnderTheUserShellFolder) {
    const std::string flag = SysInfo::getUserAppDataLowDir() + "\\Corvane\\Quill\\QUILL_INSTALL_FLAG";
    EXPECT_FALSE(isInstallFlagBusy());
    // No fixture cleans up here, so the test has to release the flag itself; left behind, it would
    // lie in the user's real folder.
    ASSERT_TRUE(acquireInstallFlag());
    EXPECT_TRUE(exists(flag)) << flag;
    releaseInstallFlag();
    EXPECT_FALSE(exists(flag));
}

}  // namespace
