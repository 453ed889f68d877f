/*
 * Checks the tstrings conversions between UTF-8, UTF-16 and the ANSI code page. Well-formed texts
 * must survive both directions, malformed UTF-8 must throw, and unpaired surrogates must turn into
 * replacement characters instead of throwing. Expected wide texts with special characters are
 * built by units(), which makes them comparable on Windows and on the host. Only the code page
 * test has expectations that differ by platform.
 */
#include "tstrings/tstrings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "errors/MrxError.h"

namespace {

using ::testing::HasSubstr;

// UTF-16 text written as code units, so that the host build (32-bit wchar_t) holds the same units.
std::wstring units(std::initializer_list<unsigned> codes) {
    std::wstring text;
    // One wchar_t for each code unit, even where wchar_t could hold a whole code point: a
    // surrogate pair stays two elements, and toUtf16() must return it that way.
    for (unsigned code : codes) text += static_cast<wchar_t>(code);
    return text;
}

struct RoundTrip {
    const char* label;
    std::string utf8;
    std::wstring utf16;
};
class TStringsRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TStringsRoundTrip, ConvertsBothWays) {
    const RoundTrip& c = GetParam();
    EXPECT_EQ(tstrings::toUtf16(c.utf8), c.utf16);
    EXPECT_EQ(tstrings::toUtf8(c.utf16), c.utf8);
    EXPECT_EQ(tstrings::toUtf8(tstrings::toUtf16(c.utf8)), c.utf8);
}
// The edge cases sit where the encoded length changes: U+007FF is the last two-byte code point and
// U+0800 the first of three bytes. For U+1F600, subtracting 0x10000 leaves 0xF600, whose upper ten
// bits give 0xD83D and lower ten 0xDE00. The NUL case passes its length of 3, or the string would
// end after "a". The "latin" literal is split because the e would otherwise be read as another hex
// digit of \x9F.
INSTANTIATE_TEST_SUITE_P(
    Texts, TStringsRoundTrip,
    ::testing::Values(RoundTrip{"empty", "", units({})},
                      RoundTrip{"ascii", "C:\\Program Files\\Quill", L"C:\\Program Files\\Quill"},
                      RoundTrip{"embeddedNul", std::string("a\0b", 3), units({'a', 0, 'b'})},
                      RoundTrip{"latin",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e",
                                units({'G', 'r', 0xFC, 0xDF, 'e'})},
                      RoundTrip{"twoByteEdge", "\xC2\x80\xDF\xBF", units({0x80, 0x7FF})},
                      RoundTrip{"threeByteEdge", "\xE0\xA0\x80\xEF\xBF\xBF", units({0x800, 0xFFFF})},
                      RoundTrip{"cjk", "\xE4\xB8\xAD\xE6\x96\x87", units({0x4E2D, 0x6587})},
                      RoundTrip{"beforeSurrogates", "\xED\x9F\xBF", units({0xD7FF})},
                      RoundTrip{"surrogatePair", "\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},
                      RoundTrip{"lastCodePoint", "\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.label); });

struct Malformed {
    const char* label;
    std::string utf8;
};
class TStringsMalformedUtf8 : public ::testing::TestWithParam<Malformed> {};

TEST_P(TStringsMalformedUtf8, IsRefused) {
    try {
        (void)tstrings::toUtf16(GetParam().utf8);
        FAIL() << "accepted";
    } catch (const MrxError<std::runtime_error>& error) {
        // The same wording is expected on both platforms, so the host build must also name the
        // Windows call.
        EXPECT_THAT(error.what(), HasSubstr("(): Unexpected reply from MultiByteToWideChar()"));
    }
    EXPECT_THROW((void)tstrings::utf8ToAnsi(GetParam().utf8), std::runtime_error);
}
// Overlong forms spell a character in more bytes than it needs: C0 AF, E0 80 AF and F0 80 80 AF
// would all decode to a slash (0x2F). ED A0 80 would be the surrogate U+D800, and F4 90 80 80
// would be U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TStringsMalformedUtf8,
    ::testing::Values(Malformed{"loneContinuation", "\x80"}, Malformed{"continuationAfterText", "ab\xBF"},
                      Malformed{"truncatedTwoByte", "a\xC3"}, Malformed{"truncatedThreeByte", "\xE4\xB8"},
                      Malformed{"overlongSlash", "\xC0\xAF"}, Malformed{"overlongC1", "\xC1\xBF"},
                      Malformed{"overlongThreeByte", "\xE0\x80\xAF"},
                      Malformed{"overlongFourByte", "\xF0\x80\x80\xAF"},
                      Malformed{"encodedSurrogate", "\xED\xA0\x80"},
                      Malformed{"beyondUnicode", "\xF4\x90\x80\x80"},
                      Malformed{"invalidLeadF5", "\xF5\x80\x80\x80"}, Malformed{"byteFF", "x\xFF"},
                      Malformed{"latin1Byte",
                                "Gr\xFC\xDF"
                                "e"}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.label); });

// Each unpaired unit yields its own U+FFFD, which is EF BF BD in UTF-8, so two units in the wrong
// order give two of them.
TEST(TStringsToUtf8, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(tstrings::toUtf8(units({'a', 0xD800, 'b'})),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(tstrings::toUtf8(units({0xDC00})), "\xEF\xBF\xBD");
    EXPECT_EQ(tstrings::toUtf8(units({0xDE00, 0xD83D})), "\xEF\xBF\xBD\xEF\xBF\xBD");  // reversed pair
}

TEST(TStringsToAnsi, AsciiAndEmptyPassUnchanged) {
    EXPECT_EQ(tstrings::toAnsi(L""), "");
    EXPECT_EQ(tstrings::toAnsi(L"INSTALLDIR=\"C:\\x\""), "INSTALLDIR=\"C:\\x\"");
    EXPECT_EQ(tstrings::utf8ToAnsi(""), "");
    EXPECT_EQ(tstrings::utf8ToAnsi("/s /l log.txt"), "/s /l log.txt");
}

TEST(TStringsToAnsi, FollowsTheCodePageOfThePlatform) {
    const std::wstring text = units({'c', 'a', 'f', 0xE9, ' ', 0x4E2D});
#ifdef _WIN32
    // Another code page would map these characters to other bytes. The skip leaves the test at
    // once, so the comparison at the end is not made either.
    if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << GetACP();
    // Western code page: é maps, the CJK character gets the system's replacement.
    EXPECT_EQ(tstrings::toAnsi(text), "caf\xE9 ?");
#else
    // Off Windows the ANSI form is UTF-8, so nothing is lost: 0xE9 becomes C3 A9 and 0x4E2D
    // becomes E4 B8 AD.
    EXPECT_EQ(tstrings::toAnsi(text), "caf\xC3\xA9 \xE4\xB8\xAD");
#endif
    EXPECT_EQ(tstrings::utf8ToAnsi(tstrings::toUtf8(text)), tstrings::toAnsi(text));
}

}  // namespace
