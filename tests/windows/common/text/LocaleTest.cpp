/*
 * Checks how Locale gets from the language ids a system prefers to one of the supported locales.
 * Ids are read from text by parseLanguageIds or built by fallbackLanguages, withNeutralParents may
 * add their primary languages, and userLocale then picks the locale for the first id it can match.
 * The fixed table and the exact lookup fromLangId are checked separately. All but the last test
 * use given ids, so they do not depend on the machine's language.
 */
#include "text/Locale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/MrxError.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Ids = std::vector<Locale::LangId>;

// The label becomes part of the test's name, so it has to be unique and may hold letters, digits
// and underscores only.
struct SelectionCase {
    const char* label;
    Ids preferred;
    const char* name;
};
class LocaleSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(LocaleSelection, FirstMatchedPreferenceDecides) {
    EXPECT_EQ(Locale::userLocale(GetParam().preferred).name(), GetParam().name);
}
// Matching is by listed id, not by language. Austrian German 0x0C07 alone matches nothing and ends
// at the default "en", but the fallback list adds 7 behind it and gives "de". Portuguese of
// Portugal (2070) and neutral Portuguese (22) do not lead to pt_BR. Even 0x0409 is passed over, so
// {0x0409, 7} gives "de", while {9, 7} gives "en".
INSTANTIATE_TEST_SUITE_P(
    Preferences, LocaleSelection,
    ::testing::Values(
        SelectionCase{"empty", {}, "en"}, SelectionCase{"unknownOnly", {0x0419, 0x0019}, "en"},
        SelectionCase{"deAtFallbackPath", Locale::fallbackLanguages(0x0C07, 0x0C07, 0x0C07), "de"},
        SelectionCase{"deAtAloneMatchesNothing", {0x0C07}, "en"}, SelectionCase{"zhSg", {4100}, "zh_CN"},
        SelectionCase{"zhHk", {3076}, "zh_TW"}, SelectionCase{"zhMo", {5124}, "zh_TW"},
        SelectionCase{"zhHant", {31748}, "zh_TW"}, SelectionCase{"zhNeutral", {4}, "zh_CN"},
        SelectionCase{"ptPtAlone", {2070, 22}, "en"}, SelectionCase{"ptPtThenSwedish", {2070, 22, 29}, "sv"},
        SelectionCase{"ptPtThenBrazil", {2070, 1046}, "pt_BR"},
        SelectionCase{"ptNeutralIsNotBrazil", {22}, "en"}, SelectionCase{"firstIdWins", {18, 17, 7}, "ko"},
        SelectionCase{"unmatchedFirstSkipped", {0x0409, 7}, "de"},
        SelectionCase{"englishNeutral", {9, 7}, "en"},
        SelectionCase{"windowsListForJapan", {0x0411, 0x0011, 0x0409, 0x0009}, "ja"},
        SelectionCase{"wineListGetsParents", Locale::withNeutralParents({0x0407, 0x0409}), "de"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.label); });

// The primary language is the low ten bits, so 0x0C07 and 0x0407 both bring in 7, and the repeat
// is kept. The neutral 0x0009 gets no parent, and the list closes with 0x0409 and 0x0009.
TEST(LocaleFallback, AddsPrimaryLanguageAfterEachSpecificId) {
    EXPECT_THAT(Locale::fallbackLanguages(0x0C07, 0x0407, 0x0009),
                ElementsAreArray(Ids{0x0C07, 0x0007, 0x0407, 0x0007, 0x0009, 0x0409, 0x0009}));
}

TEST(LocaleNeutralParents, AddsMissingParentsOnly) {
    EXPECT_THAT(Locale::withNeutralParents({0x0407, 0x0409}), ElementsAreArray(Ids{0x0407, 7, 0x0409, 9}));
    // The list Windows gives already holds the parents: unchanged.
    EXPECT_THAT(Locale::withNeutralParents({0x0407, 7, 0x0409, 9}),
                ElementsAreArray(Ids{0x0407, 7, 0x0409, 9}));
    // Both ids share the parent 7, which is added once, behind the first of them;
    // fallbackLanguages would repeat it.
    EXPECT_THAT(Locale::withNeutralParents({0x0C07, 0x0407}), ElementsAreArray(Ids{0x0C07, 7, 0x0407}));
    EXPECT_THAT(Locale::withNeutralParents({}), ElementsAreArray(Ids{}));
}

TEST(LocaleParse, ReadsHexadecimalPiecesInOrder) {
    // The explicit length, 5 + 5 + 6 = 16, is needed because a wstring made from the bare literal
    // would stop at the first null. The literal is split after each null so that the digits that
    // follow are not read as part of the escape.
    EXPECT_THAT(Locale::parseLanguageIds(std::wstring(L"0407\0"
                                                      L"0c07\0"
                                                      L"0009\0\0",
                                                      16)),
                ElementsAreArray(Ids{0x0407, 0x0C07, 0x0009}));
    EXPECT_THAT(Locale::parseLanguageIds(L""), ElementsAreArray(Ids{}));
    // Empty pieces in front are skipped and do not end the list.
    EXPECT_THAT(Locale::parseLanguageIds(std::wstring(L"\0\0"
                                                      L"7C04",
                                                      6)),
                ElementsAreArray(Ids{0x7C04}));
}

TEST(LocaleParse, RefusesPiecesThatDoNotReadCompletely) {
    // Each piece breaks one rule: a letter that is no hexadecimal digit, a "0x" prefix, five
    // digits, a locale name, and a leading blank.
    for (const wchar_t* piece : {L"04g7", L"0x407", L"12345", L"de-DE", L" 407"}) {
        try {
            (void)Locale::parseLanguageIds(piece);
            ADD_FAILURE() << "accepted";
        } catch (const MrxError<std::runtime_error>& error) {
            EXPECT_THAT(error.what(), HasSubstr("Cannot get langID: "));
        }
    }
}

// Name and tag differ for one locale: zh_CN has the tag "zh".
struct DescriptorCase {
    Locale::LangId langId;
    const char* name;
    const char* tag;
};

TEST(LocaleTable, ElevenLocalesInTableOrder) {
    const std::vector<DescriptorCase> expected = {
        {1033, "en", "en"}, {2052, "zh_CN", "zh"},    {1041, "ja", "ja"}, {1028, "zh_TW", "zh_TW"},
        {1031, "de", "de"}, {1034, "es", "es"},       {1036, "fr", "fr"}, {1040, "it", "it"},
        {1042, "ko", "ko"}, {1046, "pt_BR", "pt_BR"}, {1053, "sv", "sv"}};
    const std::vector<Locale>& table = Locale::supported();
    // Has to stop the test on a mismatch, because the loop indexes expected by the table's size.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].langId(), expected[i].langId);
        EXPECT_EQ(table[i].name(), expected[i].name);
        EXPECT_EQ(table[i].tag(), expected[i].tag);
        EXPECT_EQ(Locale::fromLangId(expected[i].langId), table[i]);
    }
    EXPECT_EQ(Locale::english(), table[0]);
}

// fromLangId takes just the ids in the table. 7, 9 and 3076 are refused here although userLocale
// matches them.
TEST(LocaleFromLangId, RefusesIdsThatAreNotPrimary) {
    for (Locale::LangId id : {7, 9, 2070, 3076, 0}) {
        try {
            (void)Locale::fromLangId(id);
            ADD_FAILURE() << id << " accepted";
        } catch (const MrxError<std::runtime_error>& error) {
            EXPECT_THAT(error.what(), HasSubstr("(): unsupported locale langId: " + std::to_string(id)));
        }
    }
}

// Run by the LC_ALL variants of this test (see CMakeLists.txt); skipped in the plain run.
TEST(UserLanguage, FollowsTheEnvironmentLanguage) {
    const char* expectedLocale = std::getenv("QUILL_EXPECTED_LOCALE");
    const char* expectedFirst = std::getenv("QUILL_EXPECTED_FIRST_LANGID");
    if (!expectedLocale || !expectedFirst) GTEST_SKIP() << "only with a forced language";
    const Ids preferred = Locale::preferredLanguages();
    // Stops here on an empty list, since front() would then be undefined.
    ASSERT_FALSE(preferred.empty());
    // stoi reads decimal, so the variable must hold 1031 for 0x0407; a "0x" form would read as 0.
    EXPECT_EQ(preferred.front(), std::stoi(expectedFirst));
    EXPECT_EQ(Locale::userLocale().name(), expectedLocale);
}

}  // namespace
