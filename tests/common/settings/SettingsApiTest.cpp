/*
 * Exercises the settings library through its table of C-style functions, which report failure by
 * code instead of by exception. The fixture fills the table, creates two contexts and installs a
 * fake platform, so saving and loading work on an in-memory file system. A typical test loads text
 * into a context, reads, merges or saves it, and then checks both the returned code and the state
 * left behind. The parameterized fixtures at the end reuse this setup for save failures and for
 * file sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePlatform.h"
#include "settings/SettingsApi.h"

namespace {

class SettingsApi : public testing::Test {
  protected:
    SettingsApi() {
        // The table must be filled before anything else, since even creating a context goes
        // through it.
        settings_api::fillTable(api);
        context = api.createContext();
        other = api.createContext();
    }
    ~SettingsApi() override {
        api.destroyContext(context);
        api.destroyContext(other);
    }

    // Copies the value into a string at once, so callers hold no pointer into the context. A
    // failed read is reported with the key and yields an empty string.
    std::string text(settings_api::Context from, const char* key) {
        const char* value = nullptr;
        EXPECT_EQ(api.getString(from, key, &value), 0) << key;
        return value ? value : "";
    }
    std::vector<std::string> keys(settings_api::Context from) {
        std::vector<std::string> result;
        // The callback is a plain function pointer, so the lambda cannot capture; the result
        // vector travels through the user pointer instead.
        EXPECT_EQ(api.forEachKey(
                      from,
                      [](settings_api::Context, std::int32_t, std::int32_t, const char* key, void* user) {
                          static_cast<std::vector<std::string>*>(user)->push_back(key);
                      },
                      &result),
                  0);
        return result;
    }
    // Returns a copy of the zero-based numbers of the faulty lines from the context's latest load.
    // A null list counts as empty.
    std::vector<std::int32_t> errorLines(settings_api::Context from) {
        const std::int32_t* lines = nullptr;
        std::int32_t count = -1;
        EXPECT_EQ(api.getErrorLines(from, &lines, &count), 0);
        return lines ? std::vector<std::int32_t>(lines, lines + count) : std::vector<std::int32_t>();
    }
    std::int32_t load(const char* body, bool allowBare = false, settings_api::Validator validator = nullptr,
                      settings_api::KeyMapper mapper = nullptr) {
        return api.loadText(context, body, validator, mapper, true, allowBare);
    }

    // As a member it exists before the constructor body creates the contexts and outlives the
    // destructor body that destroys them. Creating a context without a platform gives null.
    ScopedFakePlatform platform;
    settings_api::Table api{};
    settings_api::Context context = nullptr;
    settings_api::Context other = nullptr;
};

TEST_F(SettingsApi, DefaultPathIsTheRuntimeSettingsFile) {
    const char* path = nullptr;
    ASSERT_EQ(api.getDefaultPath(context, &path), 0);
    // The leading folder comes from commonData in the fake, and the result uses backslashes,
    // unlike the canonical form used for file keys.
    EXPECT_STREQ(path, "C:\\ProgramData\\Corvane\\Quill\\quill.settings.cfg");
    EXPECT_EQ(api.getDefaultPath(context, nullptr), 300);
}

TEST_F(SettingsApi, ContextCreationFailsWithoutPlatform) {
    settings_impl::setPlatform(nullptr);
    EXPECT_EQ(api.createContext(), nullptr);
    // Puts the fake back before the fixture tears down its contexts.
    settings_impl::setPlatform(&platform.fake);
}

// A null handle, key, text or output pointer must give 300, whichever argument it is, before the
// missing pointer is used.
TEST_F(SettingsApi, NullPointersAre300) {
    bool flag = false;
    const char* value = nullptr;
    std::int32_t number = 0;
    double real = 0;
    EXPECT_EQ(api.loadText(nullptr, "a=1", nullptr, nullptr, true, false), 300);
    EXPECT_EQ(api.loadText(context, nullptr, nullptr, nullptr, true, false), 300);
    EXPECT_EQ(api.loadFile(context, nullptr, nullptr, nullptr, true, false), 300);
    EXPECT_EQ(api.merge(context, nullptr), 300);
    EXPECT_EQ(api.saveFile(context, nullptr), 300);
    EXPECT_EQ(api.isEmpty(context, nullptr), 300);
    EXPECT_EQ(api.isEqual(context, nullptr, &flag), 300);
    EXPECT_EQ(api.forEachKey(context, nullptr, nullptr), 300);
    EXPECT_EQ(api.getString(context, nullptr, &value), 300);
    EXPECT_EQ(api.getBool(context, "k", nullptr), 300);
    EXPECT_EQ(api.getInt(nullptr, "k", &number), 300);
    EXPECT_EQ(api.getDouble(context, "k", nullptr), 300);
    EXPECT_EQ(api.removeKey(context, nullptr), 300);
    EXPECT_EQ(api.buildValidator(nullptr, nullptr), 300);
    EXPECT_EQ(api.addStringKey(nullptr, "k"), 300);
    EXPECT_EQ(api.addFixedValues(nullptr, "k", nullptr, 0), 300);
    EXPECT_EQ(api.addKeyMapping(nullptr, "a", "b", true), 300);
    EXPECT_EQ(api.getErrorLines(context, nullptr, &number), 300);
    (void)real;
    // No result is checked here: the test passes when these calls accept null and return.
    api.destroyContext(nullptr);
    api.destroyValidator(nullptr);
    api.destroyValidatorBuilder(nullptr);
    api.destroyKeyMapper(nullptr);
    api.destroyKeyMapperBuilder(nullptr);
}

TEST_F(SettingsApi, ValueReadsAndTheirCodes) {
    // Values are converted when they are read, so one load can serve several result types. 0x1F
    // reads as 31. The bare flag is true as a boolean but has no value to return as a number or
    // string, hence 301; a value of the wrong form gives 302 and an unknown key 303.
    ASSERT_EQ(load("n=0x1F\nflag\nword=abc\nd=2.5\n", true), 0);
    std::int32_t number = 0;
    bool flag = false;
    double real = 0;
    EXPECT_EQ(api.getInt(context, "n", &number), 0);
    EXPECT_EQ(number, 31);
    EXPECT_EQ(api.getBool(context, "flag", &flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(api.getInt(context, "flag", &number), 301);
    const char* value = nullptr;
    EXPECT_EQ(api.getString(context, "flag", &value), 301);
    EXPECT_EQ(api.getInt(context, "word", &number), 302);
    EXPECT_EQ(api.getBool(context, "word", &flag), 302);
    EXPECT_EQ(api.getDouble(context, "d", &real), 0);
    EXPECT_DOUBLE_EQ(real, 2.5);
    EXPECT_EQ(api.getInt(context, "missing", &number), 303);
    EXPECT_EQ(keys(context), (std::vector<std::string>{"d", "flag", "n", "word"}));
}

TEST_F(SettingsApi, FaultyLineKeepsTheConfigAndRecordsTheLine) {
    ASSERT_EQ(load("keep=1"), 0);
    // Counting from zero, the blank line is 1, the comment 2 and the bare key 3. Bare keys are not
    // allowed in this load, so it fails as a whole: neither a nor b is taken over and keep
    // survives.
    EXPECT_EQ(load("a=1\n\n# c\nkey\nb=2"), 313);
    EXPECT_EQ(errorLines(context), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(keys(context), (std::vector<std::string>{"keep"}));
    // The next load starts with an empty list.
    EXPECT_EQ(load("a=1"), 0);
    EXPECT_TRUE(errorLines(context).empty());
    // Text that is not acceptable as plain text has its own code, distinct from the 313 of a
    // faulty line.
    EXPECT_EQ(load("\xAC=1"), 314);
}

TEST_F(SettingsApi, ValidatorAndMapperFromTheBuilders) {
    settings_api::ValidatorBuilder builder = api.createValidatorBuilder();
    const settings_api::FixedValue values[] = {{"Enable", 1, settings_api::kFixedCaseSensitive},
                                               {"Disable", 0, settings_api::kFixedCaseSensitive}};
    ASSERT_EQ(api.addFixedValues(builder, "INSTALL_SILENT", values, 2), 0);
    ASSERT_EQ(api.addIntKey(builder, "LEVEL"), 0);
    ASSERT_EQ(api.addDirnameKey(builder, "DIR", false), 0);
    settings_api::Validator validator = nullptr;
    ASSERT_EQ(api.buildValidator(builder, &validator), 0);
    // The validator does not depend on its builder, which can be destroyed before the first load.
    // The same holds for the key mapper below.
    api.destroyValidatorBuilder(builder);
    settings_api::KeyMapperBuilder mappers = api.createKeyMapperBuilder();
    // The final false makes the match ignore case, so install_silent is renamed to INSTALL_SILENT.
    ASSERT_EQ(api.addKeyMapping(mappers, "INSTALL_SILENT", "INSTALL_SILENT", false), 0);
    settings_api::KeyMapper mapper = nullptr;
    ASSERT_EQ(api.buildKeyMapper(mappers, &mapper), 0);
    api.destroyKeyMapperBuilder(mappers);

    // Mapping comes before validation; without it the lower-case key would count as unlisted and
    // be refused, as "other" is below. The fixed value gives the number 1 while the text stays
    // "Enable".
    EXPECT_EQ(load("install_silent=Enable\nLEVEL=3", false, validator, mapper), 0);
    std::int32_t number = -1;
    EXPECT_EQ(api.getInt(context, "INSTALL_SILENT", &number), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(text(context, "INSTALL_SILENT"), "Enable");
    // Only the key is mapped. The value must still match "Enable" exactly, because that entry is
    // case-sensitive.
    EXPECT_EQ(load("install_silent=enable", false, validator, mapper), 313);
    EXPECT_EQ(load("other=1", false, validator, mapper), 313);
    EXPECT_EQ(load("DIR=relative", false, validator, mapper), 313);
    EXPECT_EQ(load("DIR=C:\\abs", false, validator, mapper), 0);
    // The same validator serves any number of loads and contexts.
    EXPECT_EQ(api.loadText(other, "LEVEL=1", validator, mapper, true, false), 0);
    api.destroyValidator(validator);
    api.destroyKeyMapper(mapper);
}

TEST_F(SettingsApi, MergeEqualityAndRemoval) {
    ASSERT_EQ(load("a=1\nb=2"), 0);
    ASSERT_EQ(api.loadText(other, "b=3\nc", nullptr, nullptr, true, true), 0);
    bool equal = true;
    EXPECT_EQ(api.isEqual(context, other, &equal), 0);
    EXPECT_FALSE(equal);
    EXPECT_EQ(api.isEqual(context, context, &equal), 0);
    EXPECT_TRUE(equal);
    // The merged-in context wins on shared keys: b changes from 2 to 3, a stays and c is added.
    // Removing a afterwards leaves exactly the contents of other.
    ASSERT_EQ(api.merge(context, other), 0);
    EXPECT_EQ(keys(context), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(text(context, "b"), "3");
    EXPECT_EQ(api.removeKey(context, "a"), 0);
    EXPECT_EQ(api.removeKey(context, "a"), 303);
    EXPECT_EQ(api.isEqual(context, other, &equal), 0);
    EXPECT_TRUE(equal);
    bool empty = true;
    EXPECT_EQ(api.isEmpty(context, &empty), 0);
    EXPECT_FALSE(empty);
}

TEST_F(SettingsApi, SaveAndReloadRoundTrip) {
    ASSERT_EQ(load("z=last\n  a = first value \nbare\nk=x=y:z", true), 0);
    ASSERT_EQ(api.saveFile(context, "C:\\Data\\Sub\\s.cfg"), 0);
    // The reference stays valid through the second save, because map elements do not move and
    // rewriteFile assigns to the existing entry.
    const auto& file = platform.fake.files.at("C:/Data/Sub/s.cfg");
    EXPECT_TRUE(file.createdNew);
    // The output is sorted by key with outer blanks removed, and a bare key is written without a
    // separator. Later separators belong to the value, so x=y:z comes back intact.
    EXPECT_EQ(file.bytes, "a=first value\nbare\nk=x=y:z\nz=last\n");
    // Each missing level is requested separately, and the drive itself is not.
    EXPECT_EQ(platform.fake.folders, (std::set<std::string>{"C:/Data", "C:/Data/Sub"}));

    // Bare keys must be allowed here too, or the saved "bare" line would make the reload fail. The
    // forward slashes lead to the same file entry.
    ASSERT_EQ(api.loadFile(other, "C:/Data/Sub/s.cfg", nullptr, nullptr, true, true), 0);
    bool equal = false;
    EXPECT_EQ(api.isEqual(context, other, &equal), 0);
    EXPECT_TRUE(equal);

    // Saving over the existing file writes CR LF line ends and keeps the file.
    ASSERT_EQ(api.removeKey(context, "z"), 0);
    ASSERT_EQ(api.saveFile(context, "C:\\Data\\Sub\\s.cfg"), 0);
    // Still true because overwriting goes through rewriteFile, which leaves the flag alone.
    EXPECT_TRUE(file.createdNew);
    EXPECT_EQ(file.bytes, "a=first value\r\nbare\r\nk=x=y:z\r\n");
}

TEST_F(SettingsApi, SavingAnEmptyConfigWritesOneSpace) {
    ASSERT_EQ(api.saveFile(context, "C:\\e.cfg"), 0);
    // The single space reads back as a blank line, which the parser skips, so the reloaded config
    // is empty again.
    EXPECT_EQ(platform.fake.files.at("C:/e.cfg").bytes, " ");
    ASSERT_EQ(api.loadFile(other, "C:\\e.cfg", nullptr, nullptr, true, false), 0);
    bool empty = false;
    EXPECT_EQ(api.isEmpty(other, &empty), 0);
    EXPECT_TRUE(empty);
}

TEST_F(SettingsApi, RelativePathsUseTheCurrentDirectory) {
    ASSERT_EQ(load("a=1"), 0);
    // From C:\work the ".." leads to the drive root, hence C:/rel.cfg.
    ASSERT_EQ(api.saveFile(context, "..\\rel.cfg"), 0);
    EXPECT_EQ(platform.fake.files.count("C:/rel.cfg"), 1u);
    platform.fake.currentFolder = "/not/windows";
    // A current directory without a drive cannot complete a relative path; saving and loading both
    // report 200 for it.
    EXPECT_EQ(api.saveFile(context, "rel.cfg"), 200);
    EXPECT_EQ(api.loadFile(context, "rel.cfg", nullptr, nullptr, true, false), 200);
}

struct SaveFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*arrange)(FakePlatform&);
    std::string path;
    std::int32_t code;
};

// Adds only the parameter interface, because SettingsApi already derives from testing::Test and a
// second such base would be ambiguous.
class SettingsApiSaveFailures : public SettingsApi, public testing::WithParamInterface<SaveFailure> {};

TEST_P(SettingsApiSaveFailures, AreCodes) {
    GetParam().arrange(platform.fake);
    ASSERT_EQ(load("a=1"), 0);
    EXPECT_EQ(api.saveFile(context, GetParam().path.c_str()), GetParam().code);
}

// A folder that cannot be made shares code 311 with an invalid path component. The long path has 3
// + 257 = 260 bytes, one over the limit, and gives 310.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsApiSaveFailures,
    testing::Values(
        SaveFailure{"FolderNotMade", [](FakePlatform& f) { f.unmakeableFolders.insert("C:/a/b"); },
                    "C:\\a\\b\\c.cfg", 311},
        SaveFailure{"NewFileNotCreated", [](FakePlatform& f) { f.readOnlyFiles.insert("C:/a/c.cfg"); },
                    "C:\\a\\c.cfg", 304},
        SaveFailure{"ExistingNotReopened",
                    [](FakePlatform& f) {
                        // Indexing creates an empty file, which sends the save down the rewrite
                        // path instead of the create path; both report 304 when the file does not
                        // open.
                        f.files["C:/a/c.cfg"];
                        f.readOnlyFiles.insert("C:/a/c.cfg");
                    },
                    "C:\\a\\c.cfg", 304},
        SaveFailure{"ShortWrite", [](FakePlatform& f) { f.shortWrites = true; }, "C:\\a\\c.cfg", 306},
        SaveFailure{"PathTooLong", [](FakePlatform&) {}, "C:\\" + std::string(257, 'a'), 310},
        SaveFailure{"BadComponent", [](FakePlatform&) {}, "C:\\a\\NUL\\c.cfg", 311},
        SaveFailure{"NotPlainText", [](FakePlatform&) {}, "C:\\\xFF", 312}),
    [](const testing::TestParamInfo<SaveFailure>& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    std::string bytes;
    std::int32_t code;
};

class SettingsApiFiles : public SettingsApi, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsApiFiles, LoadGivesTheCode) {
    platform.fake.files["C:/f.cfg"].bytes = GetParam().bytes;
    EXPECT_EQ(api.loadFile(context, "C:\\f.cfg", nullptr, nullptr, true, false), GetParam().code);
    // The library asks for one byte more than it accepts, so a read that fills the limit shows
    // that the file is too long without loading the rest.
    EXPECT_EQ(platform.fake.lastReadLimit, 1048576u);
}

// The text "a=1\n" takes 4 bytes, so padding by 1048575 - 4 gives the largest accepted size, and
// one more space reaches the limit and gives 315. The padding forms a blank line and does not
// affect parsing.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SettingsApiFiles,
    testing::Values(FileCase{"Largest", "a=1\n" + std::string(1048575 - 4, ' '), 0},
                    FileCase{"OneByteTooLong", "a=1\n" + std::string(1048576 - 4, ' '), 315},
                    FileCase{"MuchTooLong", std::string(3000000, ' '), 315},
                    FileCase{"NotPlainText", "a=\xAC", 314}, FileCase{"FaultyLine", "a=1\n=2", 313}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsApi, MissingAndUnreadableFiles) {
    EXPECT_EQ(api.loadFile(context, "C:\\none.cfg", nullptr, nullptr, true, false), 304);
    platform.fake.files["C:/f.cfg"].bytes = "a=1";
    platform.fake.failReads = true;
    EXPECT_EQ(api.loadFile(context, "C:\\f.cfg", nullptr, nullptr, true, false), 307);
    // Reads are still set to fail and the file does not exist, yet 311 is returned: the name is
    // checked before the platform is asked to read.
    EXPECT_EQ(api.loadFile(context, "C:\\CON", nullptr, nullptr, true, false), 311);
}

}  // namespace
