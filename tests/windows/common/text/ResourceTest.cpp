/*
 * Checks that string resources are found by numeric id and language, what callers get when one is
 * missing, and how a raw resource block is read. Most checks go through StringResource, either
 * with an explicit language or through its static calls, which use a language setting shared by
 * the whole process. A test that changes this setting has to put the old value back, or later
 * tests in the same run would read another table. Resource is the lower level: it names a block
 * and its type and hands out the bytes. The last tests run only when environment variables
 * announce a forced locale.
 */
#include "text/Resource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "text/Locale.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "resources/StringIds.h"
#include "tstrings/tstrings.h"
#include "LogText.h"
#include "RowName.h"

namespace {

using ::testing::HasSubstr;

// Goes through UTF-16 to UTF-8, so the result does not depend on the ANSI code page and can be
// compared with the literals below.
std::string loaded(unsigned id, StringResource::LangId language) {
    return tstrings::toUtf8(StringResource(id, language).utf16());
}

struct LoadCase {
    unsigned id;
    StringResource::LangId language;
    const char* utf8;
};
class StringLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(StringLoading, LoadsTheEntryOfTheNamedLanguage) {
    EXPECT_EQ(loaded(GetParam().id, GetParam().language), GetParam().utf8);
}
// A language id holds the primary language in its low 10 bits and the region above them: 1031 is 1
// * 1024 + 7 and 0x0C07 is 3 * 1024 + 7, so both share primary language 7 with the neutral German
// table. 2070 is 2 * 1024 + 22 and 1046 is 1 * 1024 + 22, yet 2070 gets English: a table for
// another region of the same language is not taken.
INSTANTIATE_TEST_SUITE_P(
    Languages, StringLoading,
    ::testing::Values(LoadCase{IDS_ERROR_CAPTION, 1033, "Error - Quill Installer"},
                      LoadCase{
                          IDS_INSTALL_IN_PROGRESS_TEXT, 1033,
                          "Another Quill installation is in progress. \nYou must complete that installation "
                          "before \nyou can run this installer."},
                      LoadCase{IDS_TIME_LEFT_SECONDS, 1033, "Estimated time left: %.0f sec"},
                      // The German table is the neutral one; de-DE and de-AT reach it.
                      LoadCase{IDS_ERROR_CAPTION, 7, "Fehler - Quill-Installationsprogramm"},
                      LoadCase{IDS_ERROR_CAPTION, 1031, "Fehler - Quill-Installationsprogramm"},
                      LoadCase{IDS_ERROR_CAPTION, 0x0C07, "Fehler - Quill-Installationsprogramm"},
                      LoadCase{IDS_WARNING_CAPTION, 1041, "警告 - Quill インストーラー"},
                      LoadCase{IDS_CONFIG_ERROR_CAPTION, 1028, "Quill 安裝未完成"},
                      LoadCase{IDS_CONFIG_ERROR_CAPTION, 2052, "Quill 安装未完成"},
                      LoadCase{IDS_TIME_LEFT_SECONDS, 1036, "Temps restant estimé\xC2\xA0: %.0f s"},
                      LoadCase{IDS_INSTALL_IN_PROGRESS_CAPTION, 1046, "Instalação do Quill em andamento"},
                      // Languages without a table get the English one.
                      LoadCase{IDS_ERROR_CAPTION, 2070, "Error - Quill Installer"},
                      LoadCase{IDS_ERROR_CAPTION, 1049, "Error - Quill Installer"}),
    [](const auto& info) { return rowname::of(info.param.id, info.param.language); });

// Restores the process-wide string language after a test changed it.
class ProcessLanguage : public ::testing::Test {
  protected:
    // Runs even when a fatal assertion ended the test body early, so the language is restored on
    // that path too.
    void TearDown() override { StringResource::setLanguage(saved_); }
    // Read while the fixture is constructed, before the test body can change the setting.
    StringResource::LangId saved_ = StringResource::language();
};

TEST_F(ProcessLanguage, StaticReadsUseTheProcessLanguage) {
    StringResource::setLanguage(1041);
    EXPECT_EQ(StringResource::utf8(IDS_ERROR_CAPTION), "エラー - Quill インストーラー");
    EXPECT_EQ(StringResource(IDS_ERROR_CAPTION).requestedLanguage(), 1041);
    // 1053 is 1 * 1024 + 29, so the Swedish text is reached through primary language 29.
    StringResource::setLanguage(1053);
    EXPECT_EQ(StringResource::utf8(IDS_WARNING_CAPTION), "Varning - Installationsprogram för Quill");
}

TEST_F(ProcessLanguage, StringIsInTheAnsiCodePage) {
    StringResource::setLanguage(7);
    // "Fehler" and "läuft": ä is 0xE4 in the Western code page, two bytes in UTF-8.
    const std::string ansi = StringResource::string(IDS_INSTALL_IN_PROGRESS_CAPTION, "none");
    EXPECT_EQ(ansi, tstrings::utf8ToAnsi("Quill-Installation läuft"));
    // The byte literal holds only under code page 1252; elsewhere the comparison with the
    // converted text has to do.
    if (GetACP() == 1252) {
        EXPECT_EQ(ansi, "Quill-Installation l\xE4uft");
    }
}

struct MissingCase {
    unsigned id;
    const char* label;
};
class MissingString : public ::testing::TestWithParam<MissingCase> {};

// The static calls turn a failed lookup into the default, or into an empty string when none is
// given, and string leaves an error record. Reading utf16 from an object lets the exception
// through instead.
TEST_P(MissingString, GivesTheDefaultAndNeverThrows) {
    const testlog::Watch log;
    EXPECT_EQ(StringResource::string(GetParam().id, "the default"), "the default");
    EXPECT_EQ(StringResource::utf8(GetParam().id, "other default"), "other default");
    EXPECT_EQ(StringResource::string(GetParam().id), "");
    // Records are stored with CR LF line ends.
    const std::string records = tstrings::replaceAll(log.appended(), "\r\n", "\n");
    // The record has its origin on one line and the message on the next, after a tab, so the
    // search depends on the line ends converted above.
    EXPECT_THAT(records, HasSubstr("(StringResource::string)]\n\tERROR: Exception with message '"));
    EXPECT_THAT(records, HasSubstr("cannot find resource (name='#" + std::to_string(GetParam().id)));
    try {
        (void)StringResource(GetParam().id, 1033).utf16();
        FAIL() << "found";
    } catch (const MrxError<SysError>& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot find resource (name='#" + std::to_string(GetParam().id) +
                                            "', type='#6')"));
    }
}
// Block and entry are id / 16 + 1 and id % 16: 2011 is entry 11 of block 126, 3085 is entry 13 of
// block 193, and 0 is entry 0 of block 1.
INSTANTIATE_TEST_SUITE_P(Ids, MissingString,
                         ::testing::Values(MissingCase{9999, "noBlock"},  // block 625 does not exist
                                           MissingCase{2011, "noEntry"},  // block 126 exists, entry does not
                                           MissingCase{3085, "gapInBlock"}, MissingCase{0, "idZero"}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) {
                             return std::string(info.param.label);
                         });

// 2004 / 16 + 1 gives block 126, where 2004 is entry 4. Type 6 is the Windows type for string
// tables, and numeric names are reported with a leading '#'.
TEST(ResourceBytes, FindsANumericResourceOfTheExecutable) {
    // The block that holds string 2004, read as a plain resource: counted UTF-16 strings.
    const Resource block(IDS_ERROR_CAPTION / 16 + 1, 6);
    EXPECT_EQ(block.name(), "#126");
    EXPECT_EQ(block.typeName(), "#6");
    const Resource::Bytes bytes = block.getPtr();
    ASSERT_NE(bytes.data, nullptr);
    // A block has 16 entries that each start with a two-byte length, so 32 bytes would mean 16
    // empty strings; more means that there is some text.
    EXPECT_GT(bytes.size, 32u);
}

TEST(ResourceBytes, MissingResourceNamesItselfInTheError) {
    const Resource missing(std::string("NO_SUCH_RESOURCE"), 10);
    EXPECT_EQ(missing.name(), "NO_SUCH_RESOURCE");
    try {
        (void)missing.getPtr();
        FAIL() << "found";
    } catch (const MrxError<SysError>& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot find resource (name='NO_SUCH_RESOURCE', type='#10')"));
        // The code depends on whether the module has any resource of type 10 at all, so both are
        // accepted.
        EXPECT_TRUE(error.errorCode() == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                    error.errorCode() == ERROR_RESOURCE_NAME_NOT_FOUND)
            << error.errorCode();
    }
}

// Run by the LC_ALL variants (see CMakeLists.txt). Strings follow the user's locale once the process
// language is pinned to it, whatever the system's loader would pick.
TEST(UserLanguage, PinnedLocaleGivesItsStrings) {
    const char* expectedLocale = std::getenv("QUILL_EXPECTED_LOCALE");
    if (!expectedLocale) GTEST_SKIP() << "only with a forced language";
    const Locale locale = Locale::userLocale();
    ASSERT_EQ(locale.name(), expectedLocale);
    const StringResource::LangId saved = StringResource::language();
    StringResource::setLanguage(locale.langId());
    const std::string caption = StringResource::utf8(IDS_CONFIG_ERROR_CAPTION);
    // No assertion stands between setting and restoring, since one that returned early would leave
    // the language changed for later tests.
    StringResource::setLanguage(saved);
    EXPECT_EQ(caption, loaded(IDS_CONFIG_ERROR_CAPTION, locale.langId()));
    // Compares two truth values: the English locale must give the English caption and any other
    // locale must not, which exposes a silent fallback to English.
    EXPECT_EQ(caption == "Quill Installation Not Completed", locale == Locale::english()) << caption;
}

// The loader's own pick follows LC_ALL for a language whose table it finds by the primary language;
// this Wine does not take zh-HK and zh-SG to the Chinese tables, hence the pinning above.
TEST(UserLanguage, SystemPickFollowsLanguagesWithTheirOwnTable) {
    const char* expectedLocale = std::getenv("QUILL_EXPECTED_LOCALE");
    if (!expectedLocale || !std::getenv("QUILL_EXPECT_SYSTEM_PICK"))
        GTEST_SKIP() << "only with a forced language";
    EXPECT_EQ(loaded(IDS_CONFIG_ERROR_CAPTION, StringResource::kSystemLanguage),
              loaded(IDS_CONFIG_ERROR_CAPTION, Locale::userLocale().langId()));
}

}  // namespace
