#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "log/LogPlatform.h"
#include "RowName.h"
#include "log/Logger.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include "SymbolicLink.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Single-digit parts show the zero padding: this moment prints as 2015/10/06 14:03:07.052, with
// the last field as three-digit milliseconds.
const logplatform::LocalTime kMoment{2015, 10, 6, 14, 3, 7, 52};

// The level is an int so that the table can also hold numbers without a named level, such as 7 and
// -1.
struct RecordCase {
    int level;
    const char* file;
    const char* message;
    const char* expected;
};

class RecordFormat : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordFormat, IsExact) {
    const auto& c = GetParam();
    EXPECT_EQ(Logger::formatRecord(kMoment, "setup.exe", 4120, 3876, c.file, 179,
                                   "InstallerDownloader::cancel", static_cast<LogLevel>(c.level), c.message),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordFormat,
    ::testing::Values(
        RecordCase{1, "C:\\src\\InstallerDownloader", "cancelled",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), InstallerDownloader:179 "
                   "(InstallerDownloader::cancel)]\n\tINFO: cancelled\n"},
        RecordCase{0, "a/b/X", "t",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), X:179 "
                   "(InstallerDownloader::cancel)]\n\tTRACE: t\n"},
        RecordCase{2, "X", "w",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), X:179 "
                   "(InstallerDownloader::cancel)]\n\tWARNING: w\n"},
        RecordCase{3, "X", "e",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), X:179 "
                   "(InstallerDownloader::cancel)]\n\tERROR: e\n"},
        RecordCase{7, "X", "odd",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), X:179 "
                   "(InstallerDownloader::cancel)]\n\tUNKNOWN: odd\n"},
        RecordCase{-1, "X", "neg",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), X:179 "
                   "(InstallerDownloader::cancel)]\n\tUNKNOWN: neg\n"},
        RecordCase{1, "NoSeparators", "",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), NoSeparators:179 "
                   "(InstallerDownloader::cancel)]\n\tINFO: \n"},
        RecordCase{1, "X", "two\nlines",
                   "[2015/10/06 14:03:07.052, setup.exe (PID: 4120, TID: 3876), X:179 "
                   "(InstallerDownloader::cancel)]\n\tINFO: two\nlines\n"}),
    [](const auto& info) { return rowname::of(info.param.level, info.param.message); });

// The process id keeps test runs that overlap from sharing a file. A file left over from an
// earlier run has to go first, because the logger appends and old records would upset the
// searches.
std::string temporaryLogPath(const char* name) {
    std::string path =
        logplatform::temporaryDirectory() + "/" + name + std::to_string(logplatform::processId()) + ".log";
    std::remove(path.c_str());
    return path;
}

std::string readAll(const std::string& path) {
    // Binary mode keeps the \r\n pairs as they are on disk; text mode on Windows would turn them
    // into \n and the searches below would fail.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Logger, AppendsRecordsWithCrLfLineEnds) {
    const std::string path = temporaryLogPath("append");
    const Logger logger(path);
    logger.writeRecord("first", LogLevel::Info, "dir/File", 10, "f");
    logger.writeRecord("second", LogLevel::Error, "File", 11, "g");
    const std::string text = readAll(path);
    // The closing "[" is the start of the second record, which shows that it follows directly,
    // with no blank line and without overwriting the first.
    EXPECT_NE(text.find("File:10 (f)]\r\n\tINFO: first\r\n["), std::string::npos) << text;
    EXPECT_NE(text.find("File:11 (g)]\r\n\tERROR: second\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    std::remove(path.c_str());
}

// An empty path turns writing off rather than being an error.
TEST(Logger, EmptyPathWritesNothing) {
    const Logger logger("");
    logger.writeRecord("lost", LogLevel::Info, "F", 1, "f");  // must simply return
    EXPECT_TRUE(logger.path().empty());
}

TEST(Logger, RetriesThenDropsWhileAnotherWriterHoldsTheFile) {
    const std::string path = temporaryLogPath("held");
    const Logger logger(path);
    // This record also creates the file, which the holder below opens without asking for its
    // creation.
    logger.writeRecord("before", LogLevel::Info, "F", 1, "f");
#ifdef _WIN32
    int holder = -1;
    // _SH_DENYWR makes later attempts to open the file for writing fail while this handle is open;
    // reading stays possible.
    ASSERT_EQ(_sopen_s(&holder, path.c_str(), _O_WRONLY | _O_APPEND, _SH_DENYWR, _S_IREAD | _S_IWRITE), 0);
#else
    const int holder = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(holder, 0);
    // flock is advisory, so it stops just those writers that ask for the lock themselves. The lock
    // belongs to this open of the file, so it also conflicts with another open in the same
    // process.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
#endif
    logger.writeRecord("dropped", LogLevel::Info, "F", 2, "f");  // retried, then dropped; the caller goes on
#ifdef _WIN32
    _close(holder);
#else
    // Closing the descriptor releases the lock, so the next record can be written.
    close(holder);
#endif
    logger.writeRecord("after", LogLevel::Info, "F", 3, "f");
    const std::string text = readAll(path);
    EXPECT_NE(text.find("before"), std::string::npos);
    // The blocked record is lost for good: it is not kept back and written with the next one.
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("after"), std::string::npos);
    std::remove(path.c_str());
}

enum class LinkKind { Symbolic, Hard };

// Makes `link` a second name of `target`, or a symbolic link to it. Under Wine the symbolic link is a
// host link, standing in for the link a sandboxed process may plant in the user's temporary folder.
bool makeLink(LinkKind kind, const std::string& name, const std::string& target) {
#ifdef _WIN32
    if (kind == LinkKind::Hard) return CreateHardLinkA(name.c_str(), target.c_str(), nullptr) != 0;
    return testsupport::makeSymbolicLink(name, target, false);
#else
    return (kind == LinkKind::Hard ? link(target.c_str(), name.c_str())
                                   : symlink(target.c_str(), name.c_str())) == 0;
#endif
}

void makeFolder(const std::string& path) {
#ifdef _WIN32
    CreateDirectoryA(path.c_str(), nullptr);
#else
    mkdir(path.c_str(), 0700);
#endif
}

class LinkedLog : public ::testing::TestWithParam<LinkKind> {};

// The log's name is the user's to plant: a link there must not make an elevated installer append to
// (or create) a file elsewhere. The records go on in a fresh file whose first record says why.
TEST_P(LinkedLog, IsNeverWrittenThroughAndGoesOnInAFreshFile) {
    const std::string folder = logplatform::temporaryDirectory() + "/linked" +
                               std::to_string(logplatform::processId()) +
                               (GetParam() == LinkKind::Hard ? "-hard" : "-symbolic");
    makeFolder(folder);
    const std::string victim = folder + "/victim.txt";
    {
        std::ofstream out(victim, std::ios::binary);
        out << "victim";
    }
    const std::string path = folder + "/" + Logger::kFileName;
    std::remove(path.c_str());
    ASSERT_TRUE(makeLink(GetParam(), path, victim));

    const Logger logger(path);
    logger.writeRecord("first", LogLevel::Info, "F", 1, "f");
    logger.writeRecord("second", LogLevel::Info, "F", 2, "f");

    EXPECT_EQ(readAll(victim), "victim");
    const std::string fresh = logger.path();
    ASSERT_NE(fresh, path);
    EXPECT_EQ(fresh.rfind(folder + "/qusched-" + std::to_string(logplatform::processId()) + "-", 0), 0u)
        << fresh;
    const std::string text = readAll(fresh);
    const std::size_t warning = text.find(
        "\tWARNING: The log [" + path +
        "] is a link or a file with more than one name; not written through it. The log goes on in [" +
        fresh + "]\r\n");
    EXPECT_NE(warning, std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING", warning + 2), std::string::npos) << text;
    EXPECT_LT(warning, text.find("\tINFO: first\r\n")) << text;
    EXPECT_NE(text.find("\tINFO: second\r\n"), std::string::npos) << text;
    for (const std::string& name : {fresh, path, victim}) std::remove(name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkedLog, ::testing::Values(LinkKind::Symbolic, LinkKind::Hard),
                         [](const ::testing::TestParamInfo<LinkKind>& info) {
                             return std::string(info.param == LinkKind::Hard ? "hard" : "symbolic");
                         });

void removeFolder(const std::string& path) {
#ifdef _WIN32
    RemoveDirectoryA(path.c_str());
#else
    rmdir(path.c_str());
#endif
}

// Makes `link` a symbolic link to the folder `target`.
bool makeFolderLink(const std::string& link, const std::string& target) {
#ifdef _WIN32
    return testsupport::makeSymbolicLink(link, target, true);
#else
    return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// Removes the link `link` itself (not what it points at).
bool removeLink(const std::string& link) {
#ifdef _WIN32
    if (testsupport::onWine()) {
        return testsupport::runOnHost("/bin/rm " + testsupport::hostPath(link), [&] {
            return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES;
        });
    }
    return RemoveDirectoryA(link.c_str()) != 0 || DeleteFileA(link.c_str()) != 0;
#else
    return unlink(link.c_str()) == 0;
#endif
}

enum class LaterChange { LogBecomesSymbolicLink, LogBecomesHardLink, FolderRepointed };

class ChangedAfterTheFirstRecord : public ::testing::TestWithParam<LaterChange> {};

// What the logger learns about its log at the first record must not let a link planted afterwards
// through: the log's name turned into a link, or its folder (itself a link) pointed at another folder
// whose log is somebody else's file. The next record goes to a fresh file, as for a link found at once.
TEST_P(ChangedAfterTheFirstRecord, TheNextRecordDoesNotGoThroughIt) {
    const LaterChange change = GetParam();
    const std::string base = logplatform::temporaryDirectory() + "/changed" +
                             std::to_string(logplatform::processId()) + "-" +
                             std::to_string(static_cast<int>(change));
    const std::string first = base + "/first";
    const std::string other = base + "/other";
    for (const std::string& name : {base, first, other}) makeFolder(name);
    const std::string folder = change == LaterChange::FolderRepointed ? base + "/logs" : first;
    if (change == LaterChange::FolderRepointed) {
        ASSERT_TRUE(makeFolderLink(folder, first));
    }
    const std::string victim =
        change == LaterChange::FolderRepointed ? other + "/" + Logger::kFileName : other + "/victim.txt";
    {
        std::ofstream out(victim, std::ios::binary);
        out << "victim";
    }
    const std::string path = folder + "/" + Logger::kFileName;
    const std::string firstLog = first + "/" + Logger::kFileName;

    const Logger logger(path);
    logger.writeRecord("first", LogLevel::Info, "F", 1, "f");
    ASSERT_EQ(logger.path(), path);
    ASSERT_NE(readAll(firstLog).find("\tINFO: first\r\n"), std::string::npos);

    switch (change) {
        case LaterChange::LogBecomesSymbolicLink:
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_TRUE(makeLink(LinkKind::Symbolic, path, victim));
            break;
        case LaterChange::LogBecomesHardLink:
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_TRUE(makeLink(LinkKind::Hard, path, victim));
            break;
        case LaterChange::FolderRepointed:
            ASSERT_TRUE(removeLink(folder));
            ASSERT_TRUE(makeFolderLink(folder, other));
            break;
    }
    logger.writeRecord("second", LogLevel::Info, "F", 2, "f");

    EXPECT_EQ(readAll(victim), "victim");
    EXPECT_EQ(readAll(firstLog).find("second"), std::string::npos);
    const std::string fresh = logger.path();
    ASSERT_NE(fresh, path);
    const std::string text = readAll(fresh);
    const std::size_t warning = text.find(
        "\tWARNING: The log [" + path +
        "] is a link or a file with more than one name; not written through it. The log goes on in [" +
        fresh + "]\r\n");
    EXPECT_NE(warning, std::string::npos) << text;
    EXPECT_LT(warning, text.find("\tINFO: second\r\n")) << text;
    EXPECT_NE(text.find("\tINFO: second\r\n"), std::string::npos) << text;

    for (const std::string& name : {fresh, path, victim, firstLog}) std::remove(name.c_str());
    if (change == LaterChange::FolderRepointed) removeLink(folder);
    for (const std::string& name : {first, other, base}) removeFolder(name);
}

// A re-pointed folder is refused where the folder's identity is kept (the host's device and inode);
// under Wine the folder's final path is asked again when the log's is not the kept one, since this
// Wine's answer for a folder can change while a fresh prefix starts, and the folder is then followed as
// at a first record.
INSTANTIATE_TEST_SUITE_P(Changes, ChangedAfterTheFirstRecord,
                         ::testing::Values(LaterChange::LogBecomesSymbolicLink,
                                           LaterChange::LogBecomesHardLink
#ifndef _WIN32
                                           ,
                                           LaterChange::FolderRepointed
#endif
                                           ),
                         [](const ::testing::TestParamInfo<LaterChange>& info) {
                             switch (info.param) {
                                 case LaterChange::LogBecomesSymbolicLink:
                                     return std::string("log_becomes_symbolic_link");
                                 case LaterChange::LogBecomesHardLink:
                                     return std::string("log_becomes_hard_link");
                                 case LaterChange::FolderRepointed:
                                     break;
                             }
                             return std::string("folder_repointed");
                         });

TEST(Logger, ProcessNameIsTheExecutableBaseName) {
    const std::string name = Logger::processName();
    EXPECT_NE(name, "Unknown");
    EXPECT_EQ(name.find_first_of("\\/"), std::string::npos);
    // Ties the test to the name of its executable; renaming the test program means changing this
    // text.
    EXPECT_NE(name.find("share_errors_log"), std::string::npos) << name;
}

// The test program's log is the fresh one in its own folder (tests/common/support/FreshLog.cpp), not
// the one every program and every earlier run shared.
TEST(Logger, TheTestProgramsLogIsInItsOwnFolder) {
#ifdef _WIN32
    char exe[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
#else
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
#endif
    ASSERT_GT(length, 0);
    const std::string program(exe, static_cast<std::size_t>(length));
#ifdef _WIN32
    // Under Wine the folder is in the prefix's temporary folder (made afresh for every test run).
    const std::string name = program.substr(program.find_last_of("\\/") + 1);
    const std::string expected = "\\" + name + ".logs\\qusched.log";
    const std::string path = Logger::instance().path();
    ASSERT_GE(path.size(), expected.size()) << path;
    EXPECT_EQ(path.substr(path.size() - expected.size()), expected);
#else
    EXPECT_EQ(Logger::instance().path(), program + ".logs\\qusched.log");
#endif
}

TEST(ScopeTracer, WritesEnteringAndExitingRecords) {
    const std::string path = temporaryLogPath("scope");
    const Logger logger(path);
    {
        // The inner braces end the tracer's life before the file is read, since the "Exiting"
        // record is written by its destructor.
        ScopeTracer tracer(logger, "C:\\src\\Executor", 366, "Executor::ExecProcessAsDesktopUser",
                           "Executor::ExecProcessAsDesktopUser");
    }
    const std::string text = readAll(path);
    EXPECT_NE(text.find("Executor:366 (Executor::ExecProcessAsDesktopUser)]\r\n\tTRACE: Entering "
                        "Executor::ExecProcessAsDesktopUser\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Executor:0 (Executor::ExecProcessAsDesktopUser)]\r\n\tTRACE: Exiting "
                        "Executor::ExecProcessAsDesktopUser (entered at Executor:366)\r\n"),
              std::string::npos)
        << text;
    std::remove(path.c_str());
}

TEST(ScopeTracer, SilentAboveTrace) {
    const std::string path = temporaryLogPath("quiet");
    const Logger logger(path, LogLevel::Info);
    { ScopeTracer tracer(logger, "F", 1, "f", "f"); }
    // Shows that the logger does write to this path; without it, the two checks for missing text
    // would also pass on a file that was never created.
    logger.writeRecord("marker", LogLevel::Info, "F", 2, "f");
    const std::string text = readAll(path);
    EXPECT_EQ(text.find("Entering"), std::string::npos);
    EXPECT_EQ(text.find("Exiting"), std::string::npos);
    EXPECT_NE(text.find("marker"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
