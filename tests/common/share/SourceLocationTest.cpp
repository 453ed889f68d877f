#include <gtest/gtest.h>

#include "errors/SourceLocation.h"
#include "RowName.h"

namespace {

struct NameCase {
    const char* pretty;
    const char* expected;
};

class QualifiedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(QualifiedName, IsTakenFromThePrettyName) {
    EXPECT_EQ(srcloc::qualifiedFunctionName(GetParam().pretty), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QualifiedName,
    ::testing::Values(
        NameCase{"void InstallerDownloader::cancel()", "InstallerDownloader::cancel"},
        NameCase{"int main(int, char**)", "main"},
        NameCase{"static std::string SysInfo::getProcessModulePath()", "SysInfo::getProcessModulePath"},
        NameCase{"std::string {anonymous}::makeMessage(const char*, uint32_t, const void*)",
                 "`anonymous-namespace'::makeMessage"},
        NameCase{"std::string (anonymous namespace)::makeMessage(const char *)",
                 "`anonymous-namespace'::makeMessage"},
        NameCase{"bool ipc::Mutex::operator()(int) const", "ipc::Mutex::operator()"},
        NameCase{"std::vector<int> ns::f<std::pair<int, int> >(int)", "ns::f<std::pair<int, int> >"},
        NameCase{"ui::Dialog::Dialog(int)", "ui::Dialog::Dialog"}, NameCase{"", ""}),
    [](const auto& info) { return rowname::of(info.param.pretty); });

TEST(SourceLocation, BaseNameIsTheLastComponentOrTheWholeText) {
    EXPECT_EQ(srcloc::baseName("C:\\src\\windows\\SysInfo"), "SysInfo");
    // Either separator counts and the last one wins, even when both kinds are mixed.
    EXPECT_EQ(srcloc::baseName("src/windows/common\\FileUtils"), "FileUtils");
    EXPECT_EQ(srcloc::baseName("Executor"), "Executor");
    EXPECT_EQ(srcloc::baseName("dir/"), "");
}

TEST(SourceLocation, ExtensionOfTheLastComponentOnlyIsDropped) {
    EXPECT_EQ(srcloc::withoutExtension("a/b/SysInfo.cpp"), "a/b/SysInfo");
    // The dot belongs to the folder, so nothing is cut.
    EXPECT_EQ(srcloc::withoutExtension("a.d/Makefile"), "a.d/Makefile");
    EXPECT_EQ(srcloc::withoutExtension("Executor"), "Executor");
    // A dot that begins the name does not start an extension.
    EXPECT_EQ(srcloc::withoutExtension(".hidden"), ".hidden");
}

TEST(SourceLocation, HereNamesThisFunctionAndFile) {
    // clang-format off
    const SourceLocation here = MRX_HERE; const int line = __LINE__;
    // clang-format on
    EXPECT_EQ(srcloc::baseName(here.file), "SourceLocationTest");
    EXPECT_EQ(here.function,
              "`anonymous-namespace'::SourceLocation_HereNamesThisFunctionAndFile_Test::TestBody");
    EXPECT_EQ(here.line, line);
}

}  // namespace
