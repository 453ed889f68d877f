// The string tables as data: every id in every language, with the format specifiers and line layout
// of the English text, so that a translation can never make a format call read the wrong argument.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "text/Resource.h"
#include "resources/StringIds.h"
#include "tstrings/tstrings.h"
#include "RowName.h"

namespace {

// The list is kept by hand, so a string added to the resources is checked only once its id is here
// too.
const unsigned kIds[] = {IDS_INSTALL_IN_PROGRESS_CAPTION,
                         IDS_INSTALL_IN_PROGRESS_TEXT,
                         IDS_UNSUPPORTED_OS_TEXT,
                         IDS_USAGE,
                         IDS_ERROR_CAPTION,
                         IDS_DOWNLOAD_FAILED_TEXT,
                         IDS_WARNING_CAPTION,
                         IDS_DISK_SPACE_ADVICE,
                         IDS_DISK_SPACE_LOW,
                         IDS_CONNECTION_ERROR_TEXT,
                         IDS_HELP_CENTER_URL,
                         IDS_TIME_LEFT_HOURS,
                         IDS_TIME_LEFT_HOUR,
                         IDS_TIME_LEFT_MINUTES,
                         IDS_TIME_LEFT_SECONDS,
                         IDS_CONFIG_ERROR_CAPTION,
                         IDS_ERROR_CONFIG_PATH_TOO_LONG,
                         IDS_ERROR_CONFIG_OPEN,
                         IDS_ERROR_CONFIG_NOT_PLAIN_TEXT,
                         IDS_ERROR_CONFIG_PATH_INVALID,
                         IDS_ERROR_CONFIG_PERMISSIONS,
                         IDS_ERROR_CONFIG_MALFORMED,
                         IDS_ERROR_CONFIG_WRITE,
                         IDS_ERROR_CONFIG_READ,
                         IDS_ERROR_INTERNAL,
                         IDS_ERROR_RENAME_MESSAGE,
                         IDS_ERROR_REMOVE_MESSAGE,
                         IDS_ERROR_INVALID_PARAMETER,
                         IDS_ERROR_CONFIG_PATH_NOT_PLAIN_TEXT,
                         IDS_ERROR_CONFIG_TOO_LONG,
                         IDS_ERROR_SWITCHES,
                         IDS_UNABLE_TO_REINSTALL_TEXT,
                         IDS_NEWER_BUILD_TEXT,
                         IDS_NEWER_BUILD_CAPTION,
                         IDS_UNABLE_TO_REINSTALL_CAPTION,
                         IDS_SCREENS_NOT_SHOWN_TEXT};

// The languages of the tables, exactly as the module carries them.
const StringResource::LangId kLanguages[] = {1033, 2052, 1041, 1028, 7, 10, 12, 16, 1042, 1046, 29};

// Collects the printf-style conversions in order of appearance: "Estimated time left: %d hour %d
// min %.0f sec" gives %d, %d and %.0f. A doubled percent sign counts as one match of its own.
std::vector<std::string> specifiers(const std::string& text) {
    // Static, so the pattern is compiled once and not for each string. A space is among the flags,
    // so "% d" counts as a conversion as well.
    static const std::regex pattern("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    std::vector<std::string> found;
    // The iterator refers to the text without copying it, so the string must outlive the loop. A
    // default-constructed iterator marks the end.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it)
        found.push_back(it->str());
    return found;
}

long lineBreaks(const std::string& text) {
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Each language is a test of its own, so a fatal assertion ends the check of that language but not
// of the others.
class StringTable : public ::testing::TestWithParam<StringResource::LangId> {};

TEST_P(StringTable, HoldsEveryIdWithTheEnglishSpecifiersAndLines) {
    const StringResource::LangId language = GetParam();
    // A null name means the running executable, which carries the string tables here.
    HMODULE module = GetModuleHandleW(nullptr);
    for (unsigned id : kIds) {
        SCOPED_TRACE("string " + std::to_string(id));
        // The block must exist in this very language, not through a fallback.
        ASSERT_NE(FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), language),
                  nullptr);
        const std::string english = tstrings::toUtf8(StringResource(id, 1033).utf16());
        const std::string translated = tstrings::toUtf8(StringResource(id, language).utf16());
        // The block holds 16 strings and its presence proves nothing about this one, so the text
        // is checked by itself.
        ASSERT_FALSE(translated.empty());
        // Compared as ordered lists, because format arguments are matched by position: a
        // translation that swaps %d and %.0f fails here although both are present.
        EXPECT_EQ(specifiers(translated), specifiers(english)) << translated;
        EXPECT_EQ(lineBreaks(translated), lineBreaks(english)) << translated;
        // These three texts may equal the English ones; for the rest, equality is taken as a sign
        // of an entry left untranslated.
        if (language != 1033 && id != IDS_HELP_CENTER_URL && id != IDS_TIME_LEFT_MINUTES &&
            id != IDS_TIME_LEFT_SECONDS) {
            EXPECT_NE(translated, english) << "not translated";
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Languages, StringTable, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return rowname::of(info.param); });

// Translations are measured against the English text, so a specifier dropped from every table at
// once would go unnoticed there. Exact English texts pin down that reference.
TEST(StringTableEnglish, CarriesTheFixedTexts) {
    EXPECT_EQ(tstrings::toUtf8(StringResource(IDS_USAGE, 1033).utf16()),
              "Usage: %s {[/h]|[/installurl=URL of configuration file or msi file] [/lang=language id]} [/s] "
              "[cmdline options for msi installer] ");
    EXPECT_EQ(tstrings::toUtf8(StringResource(IDS_ERROR_SWITCHES, 1033).utf16()),
              "Unable to install Quill\n\nThere are errors in the following switches:\n%s.\n\nCheck that the "
              "commands are valid and try again.");
    EXPECT_EQ(tstrings::toUtf8(StringResource(IDS_TIME_LEFT_HOUR, 1033).utf16()),
              "Estimated time left: %d hour %d min %.0f sec");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(tstrings::toUtf8(StringResource(IDS_HELP_CENTER_URL, 1033).utf16()).rfind("https://", 0), 0u);
}

}  // namespace
