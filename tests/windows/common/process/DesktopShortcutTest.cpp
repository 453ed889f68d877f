#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "process/DesktopShortcut.h"
#include "files/FileUtils.h"
#include "TestSupport.h"
#include "RowName.h"

using testsupport::LogWatch;

namespace {

const char* const kArguments = "-open http://localhost/verify";

std::string shellFixture() { return testsupport::executableFolder() + "\\process_shell_fixture.exe"; }
std::string application() { return testsupport::executableFolder() + "\\process_child_fixture.exe"; }

struct Target {
    std::string path;
    std::string arguments;
};

// What a saved shortcut points to, as the shell would read it.
Target readShortcut(const std::string& path) {
    // Stays empty when a step below fails, so the caller's comparison fails on an empty path.
    Target target;
    // Paired with CoUninitialize at the end; both interfaces are released before that call.
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        // A second interface on the same object: loading goes through IPersistFile, reading
        // through IShellLink. Each holds its own reference and needs its own Release.
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const std::wstring wide(path.begin(), path.end());
            if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
                char buffer[MAX_PATH] = {};
                // The path is copied into the target before the buffer is used again for the
                // arguments.
                if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, 0))) target.path = buffer;
                if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH))) target.arguments = buffer;
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return target;
}

bool isEmptyDirectory(const std::string& path) {
    struct Counter : FileUtils::DirectoryCallback {
        // The comma expression counts the entry and then returns true.
        bool onFile(const std::string&) override { return ++entries, true; }
        bool onDirectory(const std::string&) override { return ++entries, true; }
        int entries = 0;
    } counter;
    FileUtils::iterateDirectory(path, counter);
    // The directory check keeps a missing folder, which also yields no entries, from passing as an
    // empty one.
    return FileUtils::isDirectory(path) && counter.entries == 0;
}

// Runs the hand-off with the stand-in shell, which copies the shortcut it was given to `record`.
std::uint32_t launch(const std::string& workRoot, const std::string& record,
                     const std::string& shell = shellFixture()) {
    SetEnvironmentVariableA("QUILL_SHELL_RECORD", record.c_str());
    const std::uint32_t result =
        desktopshell::launchThroughShortcut(shell, workRoot, application(), kArguments);
    // A null value removes the variable, so processes started later do not see this record path.
    SetEnvironmentVariableA("QUILL_SHELL_RECORD", nullptr);
    return result;
}

TEST(DesktopShortcut, ShellGetsAShortcutToTheProgramAndItIsCleanedUp) {
    const std::string root = testsupport::scratchFolder("desktop");
    const std::string record = root + "\\seen.lnk";
    LogWatch log;
    EXPECT_EQ(launch(root, record), 0u);

    const Target target = readShortcut(record);
    EXPECT_EQ(target.path, application());
    EXPECT_EQ(target.arguments, kArguments);
    const std::string shortcut = root + "\\Corvane\\tmpinstall\\quilltmp.lnk";
    EXPECT_TRUE(log.contains("INFO", "Executor.exec(): \"" + shellFixture() + "\" " + shortcut));
    // 7: the stand-in shell could rename neither held folder. Its exit code is not the result.
    EXPECT_TRUE(log.contains("INFO", "Executor.finishExecution(): ExitCode = 7"));
    // The inner folder goes together with the shortcut, while the folder above it stays.
    EXPECT_FALSE(FileUtils::exists(root + "\\Corvane\\tmpinstall"));
    EXPECT_TRUE(FileUtils::isDirectory(root + "\\Corvane"));
}

TEST(DesktopShortcut, PlainLeftoverIsReplacedByAFreshFile) {
    const std::string root = testsupport::scratchFolder("desktop-file");
    const std::string record = root + "\\seen.lnk";
    const std::string shortcut = root + "\\Corvane\\tmpinstall\\quilltmp.lnk";
    // Both the folder and the file name exist beforehand, so the run has to accept a plain
    // existing folder and still replace the file in it.
    FileUtils::createDirectory(root + "\\Corvane\\tmpinstall");
    testsupport::writeTextFile(shortcut, "someone else's file");
    LogWatch log;
    EXPECT_EQ(launch(root, record), 0u);
    // The copy loads as a shortcut with the right target, which the old text could not do.
    EXPECT_EQ(readShortcut(record).path, application());
    EXPECT_TRUE(log.contains("WARNING", "ExecProcessAsDesktopUser: removed an old shortcut " + shortcut));
    EXPECT_FALSE(FileUtils::exists(shortcut));
}

// A hard link left at the shortcut's name would let the shortcut overwrite whatever file it shares
// its data with; the name is removed instead and the shortcut written into a new file.
TEST(DesktopShortcut, LeftoverHardLinkIsNeverWrittenThrough) {
    const std::string root = testsupport::scratchFolder("desktop-hardlink");
    const std::string record = root + "\\seen.lnk";
    const std::string victim = root + "\\victim.txt";
    const std::string shortcut = root + "\\Corvane\\tmpinstall\\quilltmp.lnk";
    testsupport::writeTextFile(victim, "keep");
    FileUtils::createDirectory(root + "\\Corvane\\tmpinstall");
    // Without the link the rest would pass and prove nothing, hence the ASSERT. Both names lie
    // under one root, as a hard link cannot cross volumes.
    ASSERT_TRUE(CreateHardLinkA(shortcut.c_str(), victim.c_str(), nullptr));
    LogWatch log;
    EXPECT_EQ(launch(root, record), 0u);
    // Both names share one set of data, so writing through the shortcut's name would have changed
    // this text.
    EXPECT_EQ(testsupport::readTextFile(victim), "keep");
    EXPECT_EQ(readShortcut(record).path, application());
    EXPECT_TRUE(log.contains("WARNING", "ExecProcessAsDesktopUser: removed an old shortcut " + shortcut));
    EXPECT_FALSE(FileUtils::exists(shortcut));
}

// The parameter is the path, relative to the scratch root, of the folder that is replaced by a
// link: the outer folder or the one inside it.
class RedirectedFolder : public ::testing::TestWithParam<const char*> {};

TEST_P(RedirectedFolder, IsRefusedAndNothingIsWrittenThrough) {
    const std::string relative = GetParam();
    // The last four characters keep the scratch folders apart without bringing in a backslash:
    // "Corvane" gives "vane", and "Corvane\tmpinstall" gives "tall".
    const std::string root =
        testsupport::scratchFolder("desktop-redirect-" + relative.substr(relative.size() - 4));
    const std::string record = root + "\\seen.lnk";
    const std::string elsewhere = root + "\\elsewhere";
    FileUtils::createDirectory(elsewhere);
    FileUtils::createDirectory(root + "\\Corvane");
    const std::string link = root + "\\" + relative;
    // When the outer folder is the one under test, the directory just created must make way for
    // the link. In the other case it stays, as the link's parent.
    if (relative == "Corvane") RemoveDirectoryA(link.c_str());
    ASSERT_TRUE(testsupport::makeSymbolicLink(link, elsewhere, true));
    // Confirms that a reparse point is really in place before the refusal is tested.
    ASSERT_NE(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    LogWatch log;
    EXPECT_EQ(launch(root, record), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(log.contains("ERROR", "ExecProcessAsDesktopUser: refusing the work folder " + link +
                                          ", it is not a plain directory"));
    EXPECT_FALSE(FileUtils::exists(record)) << "the shell was started";
    // Nothing was created or written where the link points.
    EXPECT_TRUE(isEmptyDirectory(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(MakerOrWorkFolder, RedirectedFolder,
                         ::testing::Values("Corvane", "Corvane\\tmpinstall"),
                         [](const auto& info) { return rowname::of(info.param); });

TEST(DesktopShortcut, NoWorkFolderMeansNoAttempt) {
    LogWatch log;
    // Called directly, since an empty root leaves no place for a record file.
    EXPECT_EQ(desktopshell::launchThroughShortcut(shellFixture(), "", application(), kArguments),
              static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(log.contains("ERROR", "ExecProcessAsDesktopUser: no work folder"));
    // No start record, so the refusal comes before a process is attempted.
    EXPECT_FALSE(log.containsPrefix("INFO", "Executor.exec()"));
}

TEST(DesktopShortcut, ShellThatCannotStartGivesItsErrorAndCleansUp) {
    const std::string root = testsupport::scratchFolder("desktop-noshell");
    LogWatch log;
    // The folder "absent" does not exist either, which gives error 3 (path not found) rather than
    // error 2 for a missing file in an existing folder.
    EXPECT_EQ(launch(root, root + "\\seen.lnk", root + "\\absent\\explorer.exe"),
              static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(log.containsPrefix("ERROR",
                                   "ExecProcessAsDesktopUser: Executor.exec() failed with system error 3 ("));
    // Clean-up also takes place when the shell could not be started.
    EXPECT_FALSE(FileUtils::exists(root + "\\Corvane\\tmpinstall"));
}

}  // namespace
