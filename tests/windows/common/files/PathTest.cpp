/*
 * Checks the text-only path helpers of FileUtils against two tables, one for joining two parts and
 * one for splitting or trimming a path. A row is one test, named after its inputs, and the paths
 * need not exist.
 */
#include <gtest/gtest.h>

#include "files/FileUtils.h"
#include "RowName.h"

namespace {

struct JoinCase {
    const char* a;
    const char* b;
    const char* joined;
};

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, GivesOneSeparatorBetweenTheParts) {
    EXPECT_EQ(FileUtils::join(GetParam().a, GetParam().b), GetParam().joined);
}

// Trailing separators of the first part all go, the inserted one is a backslash even after forward
// slashes (C:/a/ and /b give C:/a\b), and an empty part adds no separator.
INSTANTIATE_TEST_SUITE_P(
    Table, Join,
    ::testing::Values(JoinCase{"C:\\a\\\\", "\\b", "C:\\a\\b"}, JoinCase{"", "name", "name"},
                      JoinCase{"C:\\a", "", "C:\\a"}, JoinCase{"", "", ""},
                      JoinCase{"C:\\a", "b", "C:\\a\\b"}, JoinCase{"C:/a/", "/b", "C:/a\\b"},
                      // Only one leading separator of the name goes.
                      JoinCase{"C:\\a", "\\\\b", "C:\\a\\\\b"}, JoinCase{"C:\\", "Windows", "C:\\Windows"}),
    [](const auto& info) { return rowname::of(rowname::exact(info.param.a), rowname::exact(info.param.b)); });

struct SplitCase {
    const char* path;
    const char* dirName;
    const char* fileName;
    const char* stripped;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, TakesEitherSeparator) {
    EXPECT_EQ(FileUtils::dirName(GetParam().path), GetParam().dirName);
    EXPECT_EQ(FileUtils::fileName(GetParam().path), GetParam().fileName);
    EXPECT_EQ(FileUtils::stripTrailingSeparators(GetParam().path), GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(Table, Split,
                         ::testing::Values(SplitCase{"setup.exe", ".\\", "setup.exe", "setup.exe"},
                                           SplitCase{"C:\\a\\b.txt", "C:\\a\\", "b.txt", "C:\\a\\b.txt"},
                                           SplitCase{"C:/a/b", "C:/a/", "b", "C:/a/b"},
                                           SplitCase{"C:\\a/b\\c", "C:\\a/b\\", "c", "C:\\a/b\\c"},
                                           SplitCase{"C:\\a\\/\\", "C:\\a\\/\\", "", "C:\\a"},
                                           SplitCase{"", ".\\", "", ""}),
                         [](const auto& info) { return rowname::of(rowname::exact(info.param.path)); });

}  // namespace
