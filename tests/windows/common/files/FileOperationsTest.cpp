/*
 * Exercises the FileUtils calls that create, delete, move, list and inspect files against the real
 * Windows file system. Tests that write files do so in a folder from scratchFolder, and those that
 * check log records open a LogWatch after preparing that folder, so the records they read come
 * from the calls under test. Outcomes are confirmed on disk and, where a call logs, by its exact
 * trace text. Failures are recognised by the text of MrxError and sometimes its error code, so
 * rewording a message in FileUtils breaks tests here.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "files/FileUtils.h"
#include "errors/SysError.h"
#include "TestSupport.h"
#include "errors/MrxError.h"
#include "RowName.h"

using testsupport::LogWatch;

namespace {

// Holds a file open without any sharing, so that it can be neither deleted nor moved meanwhile.
struct LockedFile {
    // Share mode 0 refuses any later open, including the one a deletion needs, until the
    // destructor closes the handle. OPEN_ALWAYS would create an empty file if the path were
    // missing, so the tests write the file first.
    explicit LockedFile(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr)) {}
    ~LockedFile() { CloseHandle(handle); }
    HANDLE handle;
};

TEST(DirectoryCreation, CreatesEveryMissingLevelOnce) {
    const std::string root = testsupport::scratchFolder("mkdir");
    const std::string path = root + "\\one/two\\three\\";
    LogWatch log;
    FileUtils::createDirectory(path);
    EXPECT_TRUE(FileUtils::isDirectory(root + "\\one\\two\\three"));
    EXPECT_EQ(log.messages("TRACE"),
              (std::vector<std::string>{"Created [" + root + "\\one/] directory",
                                        "Created [" + root + "\\one/two\\] directory",
                                        "Created [" + root + "\\one/two\\three\\] directory"}));

    // A second watch starts without the records of the first call, so an empty list proves that
    // repeating the creation neither throws nor reports a directory it did not make.
    LogWatch again;
    EXPECT_NO_THROW(FileUtils::createDirectory(path));
    EXPECT_TRUE(again.messages("TRACE").empty());
}

TEST(DirectoryCreation, ThrowsForThePrefixThatIsAFile) {
    const std::string root = testsupport::scratchFolder("mkdir-file");
    testsupport::writeTextFile(root + "\\taken", "x");
    try {
        FileUtils::createDirectory(root + "\\taken\\below");
        FAIL() << "no exception";
    } catch (const MrxError<SysError>& error) {
        EXPECT_NE(std::string(error.what()).find("CreateDirectory(" + root + "\\taken\\) failed"),
                  std::string::npos)
            << error.what();
        // The exact system code is left open; what matters is that one was captured at all.
        EXPECT_NE(error.errorCode(), 0u);
    }
    EXPECT_FALSE(FileUtils::exists(root + "\\taken\\below"));
}

// The parameter is the forbidden character as a string. It is placed between "qvm" and "x", so a
// check that looked at just the first or last character would miss it.
class IllegalTempName : public ::testing::TestWithParam<const char*> {};

TEST_P(IllegalTempName, IsRefusedInPrefixAndSuffix) {
    const std::string root = testsupport::scratchFolder("temp-illegal");
    const std::string text = std::string("qvm") + GetParam() + "x";
    try {
        FileUtils::createTempFile(root, text, ".tmp");
        FAIL() << "prefix accepted";
    } catch (const MrxError<std::runtime_error>& error) {
        const std::string what = error.what();
        // The text before "(): " varies, so the comparison starts four characters after the first
        // such marker and covers everything to the end. Taking the first occurrence matters for
        // the ":" row, whose own text holds a colon further on.
        EXPECT_EQ(what.substr(what.find("(): ") + 4), "Illegal characters in prefix=" + text);
    }
    try {
        FileUtils::createTempFile(root, "qvm", text);
        FAIL() << "suffix accepted";
    } catch (const MrxError<std::runtime_error>& error) {
        const std::string what = error.what();
        EXPECT_EQ(what.substr(what.find("(): ") + 4), "Illegal characters in suffix=" + text);
    }
}

// Test names may not contain these characters, so rowname::of turns the parameter into a usable
// name. Both path separators are in the table: a prefix or suffix cannot lead into another folder.
INSTANTIATE_TEST_SUITE_P(Table, IllegalTempName,
                         ::testing::Values("\t", "\x01", "\x1f", "<", ">", ":", "\"", "|", "?", "*", "/",
                                           "\\"),
                         [](const auto& info) { return rowname::of(info.param); });

TEST(CreateTempFile, CreatesDistinctEmptyFiles) {
    const std::string root = testsupport::scratchFolder("temp-files");
    LogWatch log;
    // The folder is given once with and once without a trailing separator; both results must lie
    // directly in root with a single separator before the name.
    const std::string first = FileUtils::createTempFile(root + "\\", "qvm", ".msi");
    const std::string second = FileUtils::createTempFile(root, "qvm", ".msi");
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(FileUtils::dirName(path), root + "\\");
        const std::string name = FileUtils::fileName(path);
        EXPECT_EQ(name.substr(0, 3), "qvm");
        EXPECT_EQ(name.substr(name.size() - 4), ".msi");
        // The 7 is the three characters of "qvm" plus the four of ".msi". A name such as
        // qvm123.msi has size 10, so three characters from index 3 are examined, which gives
        // "123".
        EXPECT_EQ(name.substr(3, name.size() - 7).find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_TRUE(FileUtils::exists(path));
        EXPECT_EQ(testsupport::readTextFile(path), "");
        EXPECT_TRUE(log.contains("TRACE", "Created [" + path + "] file"));
    }
}

// The names come from the system's random source, so names planted ahead of the run (files, or links
// another process means the installer to write through) take none of them away. A name counted from
// the clock, as the names once were, is foreseen by planting every name of the next seconds.
TEST(CreateTempFile, NamesCannotBeForeseen) {
    const std::string root = testsupport::scratchFolder("temp-foreseen");
    // GetTickCount counts milliseconds, so 3000 consecutive values cover the next three seconds.
    // The sum now + i is unsigned and simply wraps to zero if the counter is about to overflow.
    const DWORD now = GetTickCount();
    for (DWORD i = 0; i < 3000; ++i) {
        const HANDLE planted =
            CreateFileA((root + "\\mrx" + std::to_string(now + i) + ".tmp").c_str(), GENERIC_WRITE, 0,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // CREATE_NEW fails on an existing name, so this also proves that the scratch folder held
        // none of these names before. The handles are closed at once because the names alone have
        // to be occupied.
        ASSERT_NE(planted, INVALID_HANDLE_VALUE);
        CloseHandle(planted);
    }
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
        const std::string path = FileUtils::createTempFile(root, "mrx", ".tmp");
        const std::string name = FileUtils::fileName(path);
        // A size of at least 8 guarantees one character or more between the prefix and the suffix,
        // and keeps the size subtractions below from wrapping. It is an assertion because the
        // following lines depend on it.
        ASSERT_GT(name.size(), 7u);
        EXPECT_EQ(name.substr(0, 3), "mrx");
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        const std::string digits = name.substr(3, name.size() - 7);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LE(digits.size(), 20u) << name;
        names.insert(name);
    }
    // The set merges equal names, so two entries mean that the two calls chose different ones.
    EXPECT_EQ(names.size(), 2u);
}

TEST(CreateTempFile, FailsInAMissingDirectory) {
    const std::string root = testsupport::scratchFolder("temp-missing");
    // A missing folder is an error and is not created on the way, unlike the target folder of
    // moveFile. The exception carries std::runtime_error, not SysError.
    EXPECT_THROW(FileUtils::createTempFile(root + "\\absent", "qvm", ".tmp"), MrxError<std::runtime_error>);
}

TEST(FileDeletion, MissingFileOrPathCountsAsDeletedWithoutRecord) {
    const std::string root = testsupport::scratchFolder("delete-missing");
    LogWatch log;
    EXPECT_TRUE(FileUtils::deleteFile(root + "\\absent.txt"));
    // The first call misses the file in an existing folder, this one misses the folder as well.
    // Windows reports these as two different errors, and both must count as success.
    EXPECT_TRUE(FileUtils::deleteFile(root + "\\absent\\absent.txt"));
    EXPECT_TRUE(FileUtils::deleteDirectory(root + "\\absent", false));
    // The whole list is compared: deleteDirectory records its call even when nothing is there, but
    // no "Deleted" record may follow from any of the three calls.
    EXPECT_TRUE(log.messages("TRACE") == std::vector<std::string>{"deleteDirectory(" + root + "\\absent)"});
}

TEST(FileDeletion, DeletesAndRecords) {
    const std::string root = testsupport::scratchFolder("delete");
    const std::string file = root + "\\a.txt";
    testsupport::writeTextFile(file, "a");
    LogWatch log;
    EXPECT_TRUE(FileUtils::deleteFile(file));
    EXPECT_FALSE(FileUtils::exists(file));
    EXPECT_TRUE(log.contains("TRACE", "Deleted [" + file + "] file"));
}

TEST(FileDeletion, FileInUseFailsQuietlyOrThrows) {
    const std::string root = testsupport::scratchFolder("delete-busy");
    const std::string file = root + "\\busy.txt";
    testsupport::writeTextFile(file, "busy");
    // The lock must come after the file is written, since it shuts out every other open. It lasts
    // to the end of the test, so both deletions and the final existence check meet a file in use.
    const LockedFile lock(file);
    // With false as second argument the failure comes back as a return value; without that
    // argument the same failure is thrown.
    EXPECT_FALSE(FileUtils::deleteFile(file, false));
    try {
        FileUtils::deleteFile(file);
        FAIL() << "no exception";
    } catch (const MrxError<SysError>& error) {
        EXPECT_NE(std::string(error.what()).find("DeleteFile(" + file + ") failed"), std::string::npos);
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_TRUE(FileUtils::exists(file));
}

TEST(DirectoryRemoval, RemovesOnlyEmptyDirectories) {
    const std::string root = testsupport::scratchFolder("rmdir");
    const std::string full = root + "\\full";
    const std::string empty = root + "\\empty";
    FileUtils::createDirectory(full);
    FileUtils::createDirectory(empty);
    testsupport::writeTextFile(full + "\\f.txt", "f");
    LogWatch log;
    EXPECT_FALSE(FileUtils::deleteDirectory(full, false));
    // The same directory is tried again with the default argument, which turns the refusal into an
    // exception. Its content must survive both attempts.
    EXPECT_THROW(FileUtils::deleteDirectory(full), MrxError<SysError>);
    EXPECT_TRUE(FileUtils::isDirectory(full));
    EXPECT_TRUE(FileUtils::deleteDirectory(empty));
    EXPECT_FALSE(FileUtils::exists(empty));
    EXPECT_TRUE(log.contains("TRACE", "deleteDirectory(" + empty + ")"));
    EXPECT_TRUE(log.contains("TRACE", "Deleted [" + empty + "] directory"));
}

TEST(Moving, CreatesTheTargetFolderAndReplaces) {
    const std::string root = testsupport::scratchFolder("move");
    const std::string source = root + "\\source.txt";
    const std::string target = root + "\\new\\folder\\target.txt";
    testsupport::writeTextFile(source, "first");
    LogWatch log;
    // The target comes first and the source second, the reverse of the Windows call and of the
    // order in the trace record.
    FileUtils::moveFile(target, source);
    EXPECT_EQ(testsupport::readTextFile(target), "first");
    EXPECT_FALSE(FileUtils::exists(source));
    EXPECT_TRUE(log.contains("TRACE", "Moved [" + source + "] file to [" + target + "]"));

    // The target now exists from the first move, so this second move succeeds only if replacing is
    // allowed.
    testsupport::writeTextFile(source, "second");
    FileUtils::moveFile(target, source);
    EXPECT_EQ(testsupport::readTextFile(target), "second");
}

TEST(Moving, MissingSourceThrowsWithTheFlags) {
    const std::string root = testsupport::scratchFolder("move-missing");
    try {
        FileUtils::moveFile(root + "\\t.txt", root + "\\absent.txt");
        FAIL() << "no exception";
    } catch (const MrxError<SysError>& error) {
        // The 3 is MOVEFILE_REPLACE_EXISTING (1) plus MOVEFILE_COPY_ALLOWED (2). The message lists
        // source before target, as MoveFileEx takes them, although moveFile is called the other
        // way round.
        EXPECT_NE(std::string(error.what())
                      .find("MoveFileEx(" + root + "\\absent.txt, " + root + "\\t.txt, 3) failed"),
                  std::string::npos)
            << error.what();
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    }
}

TEST(DeletePersistentFile, SchedulesAFileInUseForRestart) {
    const std::string root = testsupport::scratchFolder("persistent");
    const std::string free = root + "\\free.txt";
    const std::string busy = root + "\\busy.txt";
    testsupport::writeTextFile(free, "free");
    testsupport::writeTextFile(busy, "busy");
    LogWatch log;
    FileUtils::deletePersistentFile(free);
    EXPECT_FALSE(FileUtils::exists(free));
    {
        // The inner block keeps the file locked just for the call, which must fall back to
        // scheduling instead of throwing.
        const LockedFile lock(busy);
        EXPECT_NO_THROW(FileUtils::deletePersistentFile(busy));
    }
    EXPECT_TRUE(log.contains("INFO", "cannot delete file " + busy + ", schedule deletion on reboot"));
    // Windows expresses a deletion at restart as a move without a target, hence the empty
    // brackets.
    EXPECT_TRUE(log.contains("TRACE", "Move [" + busy + "] file to [] on reboot"));
    // The unlocked file is deleted directly, so the fallback message may not appear for it.
    EXPECT_FALSE(log.containsPrefix("INFO", "cannot delete file " + free));
}

// Collects what iterateDirectory reports. Sets are used because the order of the entries is not
// part of what the tests require. Returning true lets the listing go on to the next entry.
struct Recorder : FileUtils::DirectoryCallback {
    bool onFile(const std::string& path) override {
        files.insert(path);
        return true;
    }
    bool onDirectory(const std::string& path) override {
        directories.insert(path);
        return true;
    }
    std::set<std::string> files;
    std::set<std::string> directories;
};

TEST(IterateDirectory, ShowsEntriesWithFullPathsButNotDots) {
    const std::string root = testsupport::scratchFolder("iterate");
    FileUtils::createDirectory(root + "\\sub\\deeper");
    testsupport::writeTextFile(root + "\\a.txt", "a");
    testsupport::writeTextFile(root + "\\b", "b");
    testsupport::writeTextFile(root + "\\sub\\c.txt", "c");
    Recorder recorder;
    FileUtils::iterateDirectory(root + "\\", recorder);
    // Neither sub\c.txt nor sub\deeper appears, so the listing stays at one level. The paths have
    // one separator after root although the folder was passed with a trailing one.
    EXPECT_EQ(recorder.files, (std::set<std::string>{root + "\\a.txt", root + "\\b"}));
    EXPECT_EQ(recorder.directories, (std::set<std::string>{root + "\\sub"}));

    Recorder empty;
    // An empty directory still holds the "." and ".." entries for the system; no callback may come
    // from them.
    FileUtils::iterateDirectory(root + "\\sub\\deeper", empty);
    EXPECT_TRUE(empty.files.empty() && empty.directories.empty());
}

TEST(IterateDirectory, MissingDirectoryThrows) {
    const std::string root = testsupport::scratchFolder("iterate-missing");
    Recorder recorder;
    try {
        FileUtils::iterateDirectory(root + "\\absent", recorder);
        FAIL() << "no exception";
    } catch (const MrxError<SysError>& error) {
        // The message names the directory as the caller gave it, without a search pattern.
        EXPECT_NE(std::string(error.what()).find("FindFirstFile(" + root + "\\absent) failed"),
                  std::string::npos);
    }
}

TEST(FileVersion, ReadsTheFourNumbersOfTheResource) {
    const FileUtils::FileVersion version =
        FileUtils::getFileVersion(testsupport::executableFolder() + "\\files_versioned_fixture.exe");
    // The numbers expose wrong conversions. 65535 is the largest 16-bit value, and 40000 read as a
    // signed 16-bit number would be -25536. 258 is 0x0102, so swapped bytes would give 513.
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 65535);
    EXPECT_EQ(version.build, 258);
    EXPECT_EQ(version.revision, 40000);
}

TEST(FileVersion, FileWithoutResourceThrows) {
    const std::string root = testsupport::scratchFolder("version");
    const std::string plain = root + "\\plain.dll";
    testsupport::writeTextFile(plain, "no resource here");
    // A file without a version resource and a file that does not exist must fail at the same first
    // call, with the same form of message.
    for (const std::string& path : {plain, root + "\\absent.dll"}) {
        try {
            FileUtils::getFileVersion(path);
            // ADD_FAILURE records the failure and continues with the next path, where FAIL would
            // leave the test.
            ADD_FAILURE() << "no exception for " << path;
        } catch (const MrxError<SysError>& error) {
            EXPECT_NE(std::string(error.what()).find("GetFileVersionInfoSize(" + path + ") failed"),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
