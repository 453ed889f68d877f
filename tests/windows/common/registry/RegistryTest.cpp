/*
 * Exercises Registry against the live HKEY_LOCAL_MACHINE hive, so the account running it needs
 * write access to HKLM\SOFTWARE. Fixture tests work below a key of their own, named after the
 * process id, which is deleted before and after each test. Values with a wrong type or size are
 * written through the plain Windows API, and the class then has to refuse them with an error that
 * names the full path. The last tests turn to the predefined roots and show that the 32-bit and
 * 64-bit views of the same key name hold separate data.
 */
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "LogText.h"

namespace {

const std::string kTestRoot = "SOFTWARE\\QuillTests";

// The process id keeps two runs at the same time apart: stem "Views" in process 120 gives
// SOFTWARE\QuillTests\Views-120.
std::string testKeyName(const char* stem) {
    return kTestRoot + "\\" + stem + "-" + std::to_string(GetCurrentProcessId());
}

// Takes two steps because RegDeleteTreeA with a null subkey empties the key but leaves the key
// itself, while RegDeleteKeyExA refuses a key that still has subkeys. The view flag goes into both
// the open and the delete, or they could reach different keys. A key that does not exist is passed
// over silently.
void deleteTree(REGSAM view, const std::string& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        RegDeleteTreeA(key, nullptr);
        RegCloseKey(key);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), view, 0);
    }
}

class RegistryTest : public ::testing::Test {
  protected:
    // Deleting first clears what an aborted process with the same id may have left; several tests
    // count on an empty key.
    void SetUp() override {
        name_ = testKeyName("Registry");
        deleteTree(0, name_);
        key_.reset(new Registry(registryHKLM.open(name_, Registry::Mode::Create)));
    }
    void TearDown() override {
        // The Registry object goes before its key is deleted, since Windows keeps a deleted key
        // around until the last handle to it is closed.
        key_.reset();
        deleteTree(0, name_);
    }
    // Writes a value exactly as given, bypassing the class under test.
    void putRaw(const std::string& value, DWORD type, const std::string& bytes) {
        // A failed ASSERT leaves only this helper; the calling test would go on.
        ASSERT_EQ(
            RegSetValueExA(key_->handle(), value.c_str(), 0, type,
                           reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
    }
    // Builds the full name as Registry prints it in errors and log records; a relative name such
    // as "Sub\Name" may be passed too.
    std::string path(const std::string& value) const { return "HKLM\\" + name_ + "\\" + value; }

    std::string name_;
    std::unique_ptr<Registry> key_;
};

enum class Reader { Dword, String, Binary };

// One stored value and the getter to try on it. The flag fails decides how expected is read.
struct ReadCase {
    // Serves as the registry value name and as the test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    DWORD type;
    std::string bytes;
    Reader reader;
    std::string expected;  // the value read (as bytes), or the error's tail
    bool fails;
};

// Gives the bytes in memory order, so 0x01020304 becomes 04 03 02 01 on a little-endian machine.
// Stored and expected values take the same route, so the comparison does not depend on that order.
std::string bytesOf(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Strings with zero bytes need their explicit length, as a plain literal would end at the first
// zero. "%TEMP%\x" plus its zero is 9 bytes. The row with "ab" and two zeros expects 3 bytes back,
// since a single terminator is removed.
const ReadCase kReadCases[] = {
    {"DwordOfFourBytes", REG_DWORD, bytesOf(0x01020304u), Reader::Dword, bytesOf(0x01020304u), false},
    {"DwordOfEightBytes", REG_DWORD, std::string(8, '\1'), Reader::Dword, "query dword value", true},
    {"BinaryOfFourBytesAsDword", REG_BINARY, bytesOf(7), Reader::Dword, "query dword value", true},
    {"StringAsDword", REG_SZ, std::string("12\0", 3), Reader::Dword, "query dword value", true},
    {"StringWithZero", REG_SZ, std::string("abc\0", 4), Reader::String, "abc", false},
    {"StringWithoutZero", REG_SZ, "abc", Reader::String, "abc", false},
    {"StringLosesOneZeroOnly", REG_SZ, std::string("ab\0\0", 4), Reader::String, std::string("ab\0", 3),
     false},
    {"ExpandStringUnexpanded", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9), Reader::String, "%TEMP%\\x",
     false},
    {"DwordAsString", REG_DWORD, bytesOf(1), Reader::String, "query string value", true},
    {"Binary", REG_BINARY, std::string("\0\1\2", 3), Reader::Binary, std::string("\0\1\2", 3), false},
    {"StringAsBinary", REG_SZ, std::string("x\0", 2), Reader::Binary, "query binary value", true},
};

// Meaningful for failing rows only. A REG_DWORD read as a dword has the right type, so just its
// size can be wrong, as with 8 bytes. Any other mismatch is one of type, even four bytes of
// REG_BINARY, whose size would fit.
const char* reasonOf(const ReadCase& c) {
    return c.type == REG_DWORD && c.reader == Reader::Dword ? "wrong size" : "wrong type";
}

// Joining the fixture with the parameter interface gives each row a freshly created key.
class RegistryReadTest : public RegistryTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RegistryReadTest, ChecksTypeAndSize) {
    const ReadCase& c = GetParam();
    putRaw(c.name, c.type, c.bytes);
    // The getter call is stored rather than made here, so one call site can serve both the rows
    // that return a value and those that throw.
    std::function<std::string()> read;
    switch (c.reader) {
        case Reader::Dword:
            read = [&] { return bytesOf(key_->getDword(c.name)); };
            break;
        case Reader::String:
            read = [&] { return key_->getString(c.name); };
            break;
        case Reader::Binary:
            read = [&] {
                const auto data = key_->getBinary(c.name);
                return std::string(data.begin(), data.end());
            };
            break;
    }
    if (!c.fails) {
        EXPECT_EQ(read(), c.expected);
        return;
    }
    // A wrong type or size is raised as MrxError<std::runtime_error>, a different type from the
    // MrxError<SysError> of a missing value. Another exception type would escape this handler and
    // fail the test.
    try {
        read();
        FAIL() << "read succeeded";
    } catch (const MrxError<std::runtime_error>& error) {
        // Only the end of the message is fixed, for example "query dword value
        // (HKLM\...\StringAsDword) error: wrong type"; what stands before it may vary.
        const std::string expected = c.expected + " (" + path(c.name) + ") error: " + reasonOf(c);
        const std::string text = error.what();
        // Without this check a shorter message would make the subtraction below wrap around and
        // substr throw.
        ASSERT_GE(text.size(), expected.size());
        EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
        EXPECT_NE(text.find("Registry("), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryReadTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(RegistryTest, MissingValueRaisesTheSystemError) {
    try {
        key_->getValue("Absent");
        FAIL() << "read a missing value";
    } catch (const MrxError<SysError>& error) {
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_NE(std::string(error.what()).find("query value (" + path("Absent") + ") error"),
                  std::string::npos)
            << error.what();
    }
    // The same absence that raises in getValue is answered with the fallback here and with false
    // by hasValue, even when the keys on the way to the value are missing.
    EXPECT_EQ(key_->getStringOrDefault("Absent", "fallback"), "fallback");
    EXPECT_FALSE(key_->hasValue("Absent"));
    EXPECT_FALSE(key_->hasValue("No\\Such\\Key\\Value"));
}

// A relative name is split at its last backslash: "Sub\Inner\Name" is the value Name in the key
// Sub\Inner. The setters create missing keys on the way, and opening Sub\Inner directly confirms
// where the value went.
TEST_F(RegistryTest, RelativeNamesCreateReadAndDeleteThroughTheIntermediateKey) {
    key_->setString("Sub\\Inner\\Name", "text");
    key_->setDword("Sub\\Number", 42);
    const std::uint8_t blob[] = {9, 8, 7};
    key_->setBinary("Sub\\Blob", blob, sizeof(blob));
    DWORD type = REG_NONE;
    EXPECT_TRUE(key_->hasValue("Sub\\Inner\\Name", &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(key_->getString("Sub\\Inner\\Name"), "text");
    EXPECT_EQ(key_->open("Sub\\Inner").getString("Name"), "text");
    EXPECT_EQ(key_->getDword("Sub\\Number"), 42u);
    EXPECT_EQ(key_->getBinary("Sub\\Blob"), std::vector<std::uint8_t>(blob, blob + 3));
    // Stored with its terminating zero.
    EXPECT_EQ(key_->getValue("Sub\\Inner\\Name").size(), 5u);

    // The first deletion succeeds. The second must raise, and the std::nothrow overload returns
    // the same code instead, whether the value or its whole key is missing.
    key_->deleteValue("Sub\\Inner\\Name");
    EXPECT_FALSE(key_->hasValue("Sub\\Inner\\Name"));
    try {
        key_->deleteValue("Sub\\Inner\\Name");
        FAIL() << "deleted a missing value";
    } catch (const MrxError<SysError>& error) {
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_NE(std::string(error.what()).find("delete value (" + path("Sub\\Inner\\Name") + ") error"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(key_->deleteValue("Sub\\Inner\\Name", std::nothrow), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_->deleteValue("Missing\\Key\\Name", std::nothrow), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_->deleteValue("Sub\\Number", std::nothrow), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OpeningAMissingKeyNamesIt) {
    try {
        key_->open("Nowhere");
        FAIL() << "opened a missing key";
    } catch (const MrxError<SysError>& error) {
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_NE(std::string(error.what()).find("open key (HKLM\\" + name_ + "\\Nowhere) error"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(RegistryTest, ListsSubkeys) {
    EXPECT_TRUE(key_->getSubkeyNames().empty());
    // The returned objects are dropped at once; the keys they created stay.
    for (const char* name : {"Alpha", "Beta", "Gamma"}) key_->open(name, Registry::Mode::Create);
    auto names = key_->getSubkeyNames();
    // Sorted because the order in which the registry lists subkeys is not guaranteed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(RegistryTest, TracesWritesAndDeletions) {
    // 1024 letters and 6 more make 1030. The log shows the first 1024, then "..." and the full
    // length; short texts are shown whole and without a length.
    const std::string longText = std::string(1024, 'a') + "bcdefg";
    const testlog::Watch watch;
    key_->setString("Long", longText);
    key_->setDword("Count", 17);
    key_->setString("Short", "hi");
    key_->deleteValue("Short");
    const std::string log = watch.appended();
    EXPECT_NE(log.find("Set [" + path("Long") + "]=REG_SZ[" + std::string(1024, 'a') + "...]; length=1030"),
              std::string::npos);
    EXPECT_NE(log.find("Set [" + path("Count") + "]=REG_DWORD[17]"), std::string::npos);
    EXPECT_NE(log.find("Set [" + path("Short") + "]=REG_SZ[hi]"), std::string::npos);
    EXPECT_NE(log.find("Deleted [" + path("Short") + "] value"), std::string::npos);
}

// The plain roots print no suffix, while the others add 32 or 64 to their names and carry the
// matching KEY_WOW64 flag.
TEST(RegistryRootsTest, PrintTheirViewOnThisSixtyFourBitPrefix) {
    ASSERT_TRUE(registryIs64BitSystem()) << "the test prefix is a win64 one";
    EXPECT_EQ(registryHKLM.path(), "HKLM");
    EXPECT_EQ(registryHKLM32.path(), "HKLM32");
    EXPECT_EQ(registryHKLM64.path(), "HKLM64");
    EXPECT_EQ(registryHKCU.path(), "HKCU");
    EXPECT_EQ(registryHKCU32.path(), "HKCU32");
    EXPECT_EQ(registryHKCU64.path(), "HKCU64");
    EXPECT_EQ(registryHKU.path(), "HKU");
    EXPECT_EQ(registryHKLM32.viewFlags(), static_cast<REGSAM>(KEY_WOW64_32KEY));
    EXPECT_EQ(registryHKLM64.viewFlags(), static_cast<REGSAM>(KEY_WOW64_64KEY));
}

TEST(RegistryViewsTest, TheTwoViewsOfHklmSoftwareAreSeparate) {
    const std::string name = testKeyName("Views");
    // The views hold separate keys under this name, so each needs its own clean-up, here and at
    // the end.
    deleteTree(KEY_WOW64_32KEY, name);
    deleteTree(KEY_WOW64_64KEY, name);
    {
        // The inner block ends the lifetime of both keys before the deletions that follow it.
        Registry key64 = registryHKLM64.open(name, Registry::Mode::Create);
        Registry key32 = registryHKLM32.open(name, Registry::Mode::Create);
        EXPECT_EQ(key64.path(), "HKLM64\\" + name);
        EXPECT_EQ(key64.viewFlags(), static_cast<REGSAM>(KEY_WOW64_64KEY));
        // The value differs by view, so each later read shows which view answered.
        key64.setDword("Mark", 64);
        key32.setDword("Mark", 32);
        key64.setString("Only64", "x");
        // Keys opened from a view root inherit the view.
        EXPECT_EQ(key64.open("Child", Registry::Mode::Create).viewFlags(),
                  static_cast<REGSAM>(KEY_WOW64_64KEY));

        EXPECT_EQ(registryHKLM64.open(name).getDword("Mark"), 64u);
        EXPECT_EQ(registryHKLM32.open(name).getDword("Mark"), 32u);
        // A 32-bit process's default view is the 32-bit one.
        EXPECT_EQ(registryHKLM.open(name).getDword("Mark"), 32u);
        // A root accepts a key path and value name joined in one string.
        EXPECT_TRUE(registryHKLM64.hasValue(name + "\\Only64"));
        EXPECT_FALSE(registryHKLM32.hasValue(name + "\\Only64"));
        try {
            registryHKLM32.getString(name + "\\Only64");
            FAIL() << "the 32-bit view saw a 64-bit value";
        } catch (const MrxError<SysError>& error) {
            // The error must name the root together with its view, HKLM32, or the two views could
            // not be told apart in a log.
            EXPECT_NE(std::string(error.what()).find("(HKLM32\\" + name + "\\Only64) error"),
                      std::string::npos)
                << error.what();
        }
    }
    deleteTree(KEY_WOW64_32KEY, name);
    deleteTree(KEY_WOW64_64KEY, name);
}

}  // namespace
