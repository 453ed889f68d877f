#include <gtest/gtest.h>

#include <string>

#include "settings/FileName.h"
#include "settings/SettingsCodes.h"
#include "RowName.h"

using namespace settings_impl;

namespace {

// The canonical text, or "error <code>".
std::string canonicalOf(const std::string& path, const std::string& currentDirectory = "C:\\Users\\me") {
    // Construction belongs inside the try as well, because some paths are already refused there,
    // such as one with a digit for a drive.
    try {
        return FileName(path).canonical(currentDirectory).utf8();
    } catch (const settings::Exception& error) {
        return "error " + std::to_string(error.code());
    }
}

struct PathCase {
    std::string path;
    std::string result;
};

class CanonicalPath : public testing::TestWithParam<PathCase> {};

TEST_P(CanonicalPath, Resolves) { EXPECT_EQ(canonicalOf(GetParam().path), GetParam().result); }

INSTANTIATE_TEST_SUITE_P(
    Paths, CanonicalPath,
    testing::Values(PathCase{"C:\\a\\.\\b\\..\\c.cfg", "C:/a/c.cfg"}, PathCase{"C:\\..\\..\\x", "error 311"},
                    PathCase{"C:\\..\\x", "error 311"}, PathCase{"C:/Dir//File.cfg", "C:/Dir/File.cfg"},
                    PathCase{"d:\\x\\", "d:/x"}, PathCase{"file.cfg", "C:/Users/me/file.cfg"},
                    PathCase{"..\\file.cfg", "C:/Users/file.cfg"},
                    PathCase{"..\\..\\..\\file.cfg", "error 311"}, PathCase{"\\top\\f", "C:/Users/me/top/f"},
                    PathCase{"C:", "C:"}, PathCase{".", "C:/Users/me"}, PathCase{"", "error 311"},
                    PathCase{"a\\CON\\b", "error 311"}, PathCase{"a\\con", "C:/Users/me/a/con"},
                    PathCase{"CON.txt", "C:/Users/me/CON.txt"}, PathCase{"LPT9", "error 311"},
                    PathCase{"COM0", "C:/Users/me/COM0"}, PathCase{"a?b", "error 311"},
                    PathCase{"a*", "error 311"}, PathCase{"C:\\a:b", "error 311"},
                    PathCase{"C:x", "error 311"}, PathCase{"a\"b", "error 311"}, PathCase{"a|b", "error 311"},
                    PathCase{"a<b>", "error 311"}, PathCase{"a\tb", "error 311"},
                    PathCase{"\xAC", "error 312"}, PathCase{"\xC0\x80", "error 200"},
                    PathCase{"C:\\d\xC3\xA9j\xC3\xA0", "C:/d\xC3\xA9j\xC3\xA0"}),
    [](const auto& info) { return rowname::of(rowname::exact(info.param.path)); });

TEST(FileNameLength, LimitIs259Bytes) {
    // 3 bytes of drive prefix plus 256 letters make 259, the longest accepted length; one more
    // byte gives 310.
    const std::string longest = "C:\\" + std::string(256, 'a');
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(canonicalOf(longest), "C:/" + std::string(256, 'a'));
    EXPECT_EQ(canonicalOf(longest + "b"), "error 310");
}

TEST(FileNameCurrentDirectory, MustBeAbsolute) {
    EXPECT_EQ(canonicalOf("x.cfg", "/home/me"), "error 200");
    EXPECT_EQ(canonicalOf("x.cfg", ""), "error 200");
    // An absolute path does not depend on the current directory, so even an empty one is accepted
    // here.
    EXPECT_EQ(canonicalOf("C:\\x.cfg", ""), "C:/x.cfg");
}

TEST(FileNameForms, AbsoluteTestAndUtf16) {
    EXPECT_TRUE(FileName("c:\\x").isAbsolute());
    EXPECT_THROW(FileName("1:\\x"), settings::Exception);
    // A network share has no drive letter and therefore counts as relative.
    EXPECT_FALSE(FileName("\\\\server\\share").isAbsolute());
    const FileName name("C:\\a\\b");
    EXPECT_FALSE(name.isCanonical());
    EXPECT_EQ(name.utf8(), "C:\\a\\b");
    EXPECT_EQ(name.utf16(), u"C:\\a\\b");
    EXPECT_TRUE(name.canonical("").isCanonical());
}

TEST(FileNameFolders, LeadingFoldersWithoutDriveAndFile) {
    EXPECT_EQ(FileName("C:\\a\\b\\f.cfg").canonical("").parentFolders(),
              (std::vector<std::string>{"C:/a", "C:/a/b"}));
    EXPECT_TRUE(FileName("C:\\f.cfg").canonical("").parentFolders().empty());
    // parentFolders requires a canonical name; calling it on the raw form is a programming error
    // and throws logic_error, not a settings code.
    EXPECT_THROW(FileName("C:\\a\\f").parentFolders(), std::logic_error);
}

}  // namespace
