/*
 * Runs real child processes through Executor and checks the command line it composes from a
 * program path and an argument string, the 32-bit results its calls return, and the log records
 * left on the way. The child is a small fixture program whose first argument selects what it does;
 * with "record" it writes the command line it received to the file named by QUILL_CHILD_RECORD.
 * Tests that need that file set the variable before the start, because the child gets a copy of
 * the environment when it is created, and clear it afterwards. Each LogWatch is created just
 * before the calls whose records it checks.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "process/Executor.h"
#include "files/FileUtils.h"
#include "TestSupport.h"
#include "RowName.h"

using testsupport::LogWatch;

namespace {

std::string childFixture() { return testsupport::executableFolder() + "\\process_child_fixture.exe"; }

// The child copied to a folder whose name holds a space, as program paths often do.
std::string childInSpacedFolder() {
    // The initializer runs on the first call only, so the folder and the copy are made once and
    // later rows reuse the same path.
    static const std::string path = [] {
        const std::string folder = testsupport::scratchFolder("spaced") + "\\Program Files";
        FileUtils::createDirectory(folder);
        const std::string copy = folder + "\\child.exe";
        // FALSE lets the copy replace a child.exe that is already there.
        CopyFileA(childFixture().c_str(), copy.c_str(), FALSE);
        return copy;
    }();
    return path;
}

// One row: two inputs, then the path Executor should keep, without surrounding blanks and quotes,
// and the full line it should build from both.
struct CommandCase {
    const char* application;
    const char* arguments;
    const char* storedPath;
    const char* commandLine;
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// No process is started here, so the paths in the table need not exist. For example, "
// \tC:\p\lzma.exe\t " with blank arguments is stored as C:\p\lzma.exe and gives just the quoted
// path, with no space after it.
TEST_P(CommandLine, IsComposedFromPathAndArguments) {
    Executor executor(GetParam().application);
    executor.setArguments(GetParam().arguments);
    EXPECT_EQ(executor.applicationPath(), GetParam().storedPath);
    EXPECT_EQ(executor.commandLine(), GetParam().commandLine);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        CommandCase{"C:\\p\\lzma.exe", "", "C:\\p\\lzma.exe", "\"C:\\p\\lzma.exe\""},
        CommandCase{" \tC:\\p\\lzma.exe\t ", " \t ", "C:\\p\\lzma.exe", "\"C:\\p\\lzma.exe\""},
        // Arguments beginning with the bare program path: the path gets its quotes.
        CommandCase{"C:\\p\\lzma.exe", "C:\\p\\lzma.exe -d", "C:\\p\\lzma.exe", "\"C:\\p\\lzma.exe\" -d"},
        // A complete command line beginning with the quoted program is used as given.
        CommandCase{"\"C:\\a b\\lzma.exe\"", "\"C:\\a b\\lzma.exe\" d \"in file\" out", "C:\\a b\\lzma.exe",
                    "\"C:\\a b\\lzma.exe\" d \"in file\" out"},
        // Anything else is appended after one space, unquoted.
        CommandCase{"C:\\p\\browser.exe", "\thttp://localhost/verify ", "C:\\p\\browser.exe",
                    "\"C:\\p\\browser.exe\" http://localhost/verify"},
        CommandCase{"C:\\p\\browser.exe", "-open C:\\p\\browser.exe", "C:\\p\\browser.exe",
                    "\"C:\\p\\browser.exe\" -open C:\\p\\browser.exe"},
        CommandCase{"\"C:\\a b\\x.exe\"", "C:\\a b\\x.exe", "C:\\a b\\x.exe", "\"C:\\a b\\x.exe\""}),
    [](const auto& info) { return rowname::of(info.param.application, info.param.arguments); });

// The three composition rules as the child sees them.
class ChildCommandLine : public ::testing::TestWithParam<int> {};

// The parameter is an index into both arrays: 0 begins with the bare path, 1 with the quoted path,
// 2 has plain arguments. The space in the child's path makes the quotes matter, since an unquoted
// path would be split at "Program Files".
TEST_P(ChildCommandLine, ReachesTheChildUnchanged) {
    const std::string child = childInSpacedFolder();
    const std::string arguments[] = {child + " record", "\"" + child + "\" record \"two words\"",
                                     "record plain"};
    const std::string expected[] = {"\"" + child + "\" record", "\"" + child + "\" record \"two words\"",
                                    "\"" + child + "\" record plain"};
    // A file for each index keeps a row from reading the line another row left.
    const std::string record =
        testsupport::scratchFolder("record") + "\\line" + std::to_string(GetParam()) + ".txt";
    SetEnvironmentVariableA("QUILL_CHILD_RECORD", record.c_str());
    // Waiting guarantees that the record is complete before it is read. The fixture returns 0 from
    // "record" only after writing; without the variable it ends with 91, and with 90 if the file
    // cannot be opened.
    EXPECT_EQ(Executor::ExecProcessWaitForFinish(child, arguments[GetParam()]), 0u);
    SetEnvironmentVariableA("QUILL_CHILD_RECORD", nullptr);
    EXPECT_EQ(testsupport::readTextFile(record), expected[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Rules, ChildCommandLine, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return rowname::of(info.param); });

// The refusal comes from the constructor, so no half-built object exists. The log record carries
// an "Executor: " prefix that the exception text lacks.
TEST(Executor, BlankApplicationPathIsRefused) {
    LogWatch log;
    try {
        Executor executor(" \t ");
        FAIL() << "no exception";
    } catch (const Executor::ExecutorError& error) {
        EXPECT_STREQ(error.what(), "applicationPath is empty");
    }
    EXPECT_TRUE(log.contains("ERROR", "Executor: applicationPath is empty"));
}

TEST(Executor, EntryPointsAnswer1627ForABlankPath) {
    LogWatch log;
    EXPECT_EQ(Executor::ExecProcess(" \t", "x"), 1627u);
    EXPECT_EQ(Executor::ExecProcessWaitForFinish("\t ", "x"), 1627u);
    EXPECT_EQ(Executor::ExecProcessAsDesktopUser("  ", "x"), 1627u);
    // The first two calls leave two records each, one from the constructor and one from the entry
    // point that catches the exception. The third leaves a single record of its own. The
    // comparison covers order and number, so an extra ERROR record fails the test as well.
    EXPECT_EQ(log.messages("ERROR"),
              (std::vector<std::string>{
                  "Executor: applicationPath is empty",
                  "ExecutorError in Executor::ExecProcess applicationPath is empty",
                  "Executor: applicationPath is empty",
                  "ExecutorError in Executor::ExecProcessWaitForFinish applicationPath is empty",
                  "ExecProcessAsDesktopUser: appPath is empty"}));
    const std::vector<std::string> traces = log.messages("TRACE");
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], "Entering Executor::ExecProcessAsDesktopUser");
    // rfind with position 0 is a "starts with" test; the rest of the record, which tells the place
    // of entry, is left open.
    EXPECT_EQ(traces[1].rfind("Exiting Executor::ExecProcessAsDesktopUser (entered at Executor:", 0), 0u)
        << traces[1];
}

TEST(Executor, WaitedChildGivesItsExitCode) {
    const std::string child = childFixture();
    LogWatch log;
    EXPECT_EQ(Executor::ExecProcessWaitForFinish(child, "exit 3"), 3u);
    EXPECT_EQ(log.messages("INFO"),
              (std::vector<std::string>{"Executor.exec(): \"" + child + "\" exit 3",
                                        "Executor.finishExecution(): WaitForSingleObject exited with code 0",
                                        "Executor.finishExecution(): ExitCode = 3"}));
    // The wait itself succeeded with code 0; the error record is there because the child's exit
    // code is not 0.
    EXPECT_TRUE(log.containsPrefix(
        "ERROR", "Executor.finishExecution(): Process execution  failed with system error "));

    // A second watch is needed because the first run left an ERROR record, and the check below
    // wants none.
    LogWatch success;
    EXPECT_EQ(Executor::ExecProcessWaitForFinish(child, "exit 0"), 0u);
    EXPECT_TRUE(success.contains("INFO", "Executor.finishExecution(): ExitCode = 0"));
    EXPECT_TRUE(success.messages("ERROR").empty());
    // Exit codes are full 32-bit values.
    EXPECT_EQ(Executor::ExecProcessWaitForFinish(child, "exit -2"), 0xFFFFFFFEu);
}

// Starting and finishing are separate calls here so that the test can open its own handle to the
// child in between.
TEST(Executor, ChildPastItsTimeLimitIsTerminated) {
    Executor executor(childFixture());
    executor.setArguments("sleep");
    executor.setHidden(true);
    executor.setWait(true);
    // 200 ms against a child that sleeps 600000 ms, so the limit runs out first.
    executor.setTimeout(200);
    LogWatch log;
    ASSERT_TRUE(executor.startExecution());
    // This handle keeps the process object and its exit code available after Executor is done with
    // the child. The wait below needs SYNCHRONIZE and GetExitCodeProcess needs the query right.
    HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, executor.processId());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(executor.finishExecution(), 258u);
    // Termination can complete after the call that asked for it returns, and until then the exit
    // code reads as STILL_ACTIVE.
    ASSERT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "the child did not end within 10 s";
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(child, &exitCode));
    // A child that had slept to its end would have given 0, so 1 shows that it was terminated.
    EXPECT_EQ(exitCode, 1u);
    CloseHandle(child);
    EXPECT_TRUE(log.contains("INFO", "Executor.finishExecution(): WaitForSingleObject exited with code 258"));
    EXPECT_TRUE(
        log.contains("INFO", "Executor.finishExecution(): The timeout is elapsed. Terminating Process."));
    // The caller gets the wait's result, 258, and not the child's exit code, so that code is not
    // logged either.
    EXPECT_FALSE(log.containsPrefix("INFO", "Executor.finishExecution(): ExitCode"));
}

TEST(Executor, MissingProgramGivesTheSystemError) {
    const std::string missing = testsupport::scratchFolder("missing") + "\\absent.exe";
    LogWatch log;
    // The error of the failed CreateProcess is itself the return value; 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Executor::ExecProcess(missing, "/x"), 2u);
    EXPECT_TRUE(log.containsPrefix("ERROR", "Executor.exec(): CreateProcess failed with system error 2 ("));
    EXPECT_FALSE(log.containsPrefix("INFO", "Executor.finishExecution()"));

    // Finishing after a failed start must still report failure, although there is no process to
    // wait for.
    Executor executor(missing);
    EXPECT_FALSE(executor.startExecution());
    EXPECT_NE(executor.finishExecution(), 0u);
}

TEST(Executor, ProcessIsStartedAndNotWaitedFor) {
    const std::string record = testsupport::scratchFolder("nowait") + "\\line.txt";
    SetEnvironmentVariableA("QUILL_CHILD_RECORD", record.c_str());
    LogWatch log;
    EXPECT_EQ(Executor::ExecProcess(childFixture(), "record"), 0u);
    // Clearing the variable at once is fine even if the child has not read it yet, because it
    // holds its own copy.
    SetEnvironmentVariableA("QUILL_CHILD_RECORD", nullptr);
    // Here 0 means that the child was started; its exit code is not known yet.
    EXPECT_FALSE(log.containsPrefix("INFO", "Executor.finishExecution(): WaitForSingleObject"));
    // The child runs on its own; give it ample time to leave its trace.
    for (int i = 0; i < 600 && testsupport::readTextFile(record).empty(); ++i) Sleep(50);
    // The loop gives up after 600 polls of 50 ms, 30 seconds in all, and then this comparison
    // fails on an empty text.
    EXPECT_EQ(testsupport::readTextFile(record), "\"" + childFixture() + "\" record");
}

}  // namespace
