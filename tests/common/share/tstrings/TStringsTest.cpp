#include "tstrings/tstrings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/MrxError.h"
#include "RowName.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

TEST(TStringsFormat, FormatsLikePrintf) {
    // 2.25 is exact in binary and so a true tie at one decimal; the expected 2.2 is the tie
    // rounded to the even digit.
    EXPECT_EQ(tstrings::format("%s-%d-%04x-%.1f", "a", -5, 255u, 2.25), "a--5-00ff-2.2");
    EXPECT_EQ(tstrings::format("plain"), "plain");
    // The shift gives 1099511627776, which would not fit in 32 bits, and %5.2f pads 3.14 to five
    // characters with a leading blank.
    EXPECT_EQ(tstrings::format("%zu|%lld|%5.2f|%%|%c", std::size_t{42}, 1LL << 40, 3.14159, 'q'),
              "42|1099511627776| 3.14|%|q");
    EXPECT_EQ(tstrings::format("%s", ""), "");
}

class TStringsFormatLength : public ::testing::TestWithParam<std::size_t> {};

// Around the 256-character steps of the buffer: 255 fits the first buffer, 256 needs the second.
TEST_P(TStringsFormatLength, ResultIsCompleteAtEveryLength) {
    const std::size_t length = GetParam();
    std::string expected;
    for (std::size_t i = 0; i < length; ++i) expected += static_cast<char>('a' + i % 26);
    EXPECT_EQ(tstrings::format("%s", expected.c_str()), expected);
    // The same length produced by the formatter itself rather than by one argument.
    const std::string padded = tstrings::format("%*d", static_cast<int>(length), 7);
    ASSERT_EQ(padded.size(), std::max<std::size_t>(length, 1));
    EXPECT_EQ(padded.back(), '7');
}
INSTANTIATE_TEST_SUITE_P(Boundaries, TStringsFormatLength,
                         ::testing::Values(0, 1, 254, 255, 256, 257, 511, 512, 513, 767, 768, 5000),
                         [](const auto& info) { return rowname::of(info.param); });

TEST(TStringsFormat, NullFormatThrowsInvalidArgument) {
    try {
        (void)tstrings::format(nullptr);
        FAIL() << "no exception";
    } catch (const MrxError<std::invalid_argument>& error) {
        EXPECT_THAT(error.what(), HasSubstr("(): Destination buffer can't be NULL"));
    }
}

// The first flag is the result of the exact comparison, which is the default; the second is the
// result when case is ignored.
struct CompareCase {
    const char* left;
    const char* right;
    bool equal;
    bool equalIgnoringCase;
};
class TStringsEquals : public ::testing::TestWithParam<CompareCase> {};

TEST_P(TStringsEquals, FoldsOnlyAsciiLetters) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(tstrings::equals(c.left, c.right), c.equal);
    EXPECT_EQ(tstrings::equals(c.left, c.right, true), c.equalIgnoringCase);
    EXPECT_EQ(tstrings::equals(c.right, c.left, true), c.equalIgnoringCase);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TStringsEquals,
    ::testing::Values(CompareCase{"", "", true, true}, CompareCase{"INSTALLDIR", "installdir", false, true},
                      CompareCase{"Abc", "Abc", true, true}, CompareCase{"abc", "abcd", false, false},
                      CompareCase{"[", "{", false, false},                // 0x5B vs 0x7B
                      CompareCase{"@", "`", false, false},                // 0x40 vs 0x60
                      CompareCase{"\xC3\x84", "\xC3\xA4", false, false},  // Ä, ä
                      CompareCase{"\xC4", "\xE4", false, false}),
    [](const auto& info) { return rowname::of(info.param.left, info.param.right); });  // Latin-1 bytes

struct EndsCase {
    const char* text;
    const char* tail;
    bool endsWith;
    bool endsWithIgnoringCase;
};
class TStringsEndsWith : public ::testing::TestWithParam<EndsCase> {};

TEST_P(TStringsEndsWith, ComparesTheTailOfTheSameLength) {
    const EndsCase& c = GetParam();
    EXPECT_EQ(tstrings::endsWith(c.text, c.tail), c.endsWith);
    EXPECT_EQ(tstrings::endsWith(c.text, c.tail, true), c.endsWithIgnoringCase);
}
INSTANTIATE_TEST_SUITE_P(Cases, TStringsEndsWith,
                         ::testing::Values(EndsCase{"setup.EXE", ".exe", false, true},
                                           EndsCase{"setup.exe", ".exe", true, true},
                                           EndsCase{"exe", "setup.exe", false, false},
                                           EndsCase{"anything", "", true, true}, EndsCase{"", "", true, true},
                                           EndsCase{"a.msi", ".exe", false, false}),
                         [](const auto& info) { return rowname::of(info.param.text, info.param.tail); });

TEST(TStringsLower, LowersAsciiLettersOnly) {
    // @ (0x40) and [ (0x5B) are the direct neighbours of A and Z, so an off-by-one in the range
    // check would change them.
    EXPECT_EQ(tstrings::toLower("ProductCode-{AB}_Z@[\xC3\x84]"), "productcode-{ab}_z@[\xC3\x84]");
    EXPECT_EQ(tstrings::toLower(""), "");
}

struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
};
class TStringsSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TStringsSplit, KeepsEmptyAndLastPieces) {
    const SplitCase& c = GetParam();
    EXPECT_THAT(tstrings::split(c.text, c.separator), ElementsAreArray(c.pieces));
}
INSTANTIATE_TEST_SUITE_P(Cases, TStringsSplit,
                         ::testing::Values(SplitCase{"a,b,c", ",", {"a", "b", "c"}},
                                           SplitCase{"a,,b", ",", {"a", "", "b"}},
                                           SplitCase{",a,", ",", {"", "a", ""}}, SplitCase{"", ",", {""}},
                                           SplitCase{"abc", ",", {"abc"}},
                                           SplitCase{"k1;;k2;;;k3", ";;", {"k1", "k2", ";k3"}},
                                           SplitCase{"abc", "", {"abc"}}),
                         [](const auto& info) { return rowname::of(info.param.text, info.param.separator); });

struct ReplaceCase {
    const char* text;
    const char* from;
    const char* to;
    const char* result;
};
class TStringsReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(TStringsReplace, LeftToRightNonOverlapping) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(tstrings::replaceAll(c.text, c.from, c.to), c.result);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TStringsReplace,
    ::testing::Values(ReplaceCase{"aaa", "aa", "b", "ba"}, ReplaceCase{"a.b.c", ".", "\\.", "a\\.b\\.c"},
                      ReplaceCase{"xax", "a", "aa", "xaax"},  // no re-scan of inserted text
                      ReplaceCase{"abc", "", "z", "abc"}, ReplaceCase{"abc", "abc", "", ""},
                      ReplaceCase{"", "a", "b", ""}, ReplaceCase{"%s and %s", "%s", "x", "x and x"}),
    [](const auto& info) { return rowname::of(info.param.text, info.param.from, info.param.to); });

struct TrimCase {
    const char* text;
    const char* characters;
    const char* result;
};
class TStringsTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TStringsTrim, CutsBothEnds) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(tstrings::trim(c.text, c.characters), c.result);
}
INSTANTIATE_TEST_SUITE_P(Cases, TStringsTrim,
                         ::testing::Values(TrimCase{"  a b  ", " ", "a b"},
                                           TrimCase{"\t\r\nx\n", " \t\r\n", "x"}, TrimCase{"    ", " ", ""},
                                           TrimCase{"", " ", ""}, TrimCase{"\"quoted\"", "\"", "quoted"},
                                           TrimCase{"abc", "", "abc"}, TrimCase{"xyx", "xy", ""}),
                         [](const auto& info) {
                             return rowname::of(info.param.text, info.param.characters);
                         });

TEST(TStringsTrim, DefaultSetIsWhiteSpace) { EXPECT_EQ(tstrings::trim(" \t v \r\n"), "v"); }

TEST(TStringsToString, WritesDecimal) {
    EXPECT_EQ(tstrings::toString(std::int32_t{0}), "0");
    EXPECT_EQ(tstrings::toString(std::int32_t{-80}), "-80");
    // The smallest value has no positive counterpart in 32 bits, so writing a minus and then the
    // negated number would overflow.
    EXPECT_EQ(tstrings::toString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    // Treated as signed, this value would come out as -1.
    EXPECT_EQ(tstrings::toString(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    EXPECT_EQ(tstrings::toString(std::uint32_t{3010}), "3010");
}

}  // namespace
