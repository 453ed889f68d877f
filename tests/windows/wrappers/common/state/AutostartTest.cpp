#include "state/Autostart.h"

#include "StateFixture.h"
#include "sysinfo/SysInfo.h"

namespace {

constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kFolder = "C:\\Program Files (x86)\\Common Files";
const std::string kQuoted = "\"C:\\Program Files (x86)\\Common Files\\Quill\\Quill Update\\qusched.exe\"";
const std::string kUnquoted = "C:\\Program Files (x86)\\Common Files\\Quill\\Quill Update\\qusched.exe";

struct AutostartCase {
    const char* name;
    const char* existing;  // null: no value
    std::string expected;
};

class AutostartTest : public ::testing::TestWithParam<AutostartCase> {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        HKEY key = nullptr;
        // The 32-bit view must match the one used for writing and reading below, or on 64-bit
        // Windows the value would be cleared in a different key.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, "HelionQuillUpdateSched");
            RegCloseKey(key);
        }
    }
};

TEST_P(AutostartTest, SetsTheQuotedPathOnlyWhenNoValueIsThere) {
    const AutostartCase& c = GetParam();
    if (c.existing)
        putString(HKEY_LOCAL_MACHINE, kRun, "HelionQuillUpdateSched", c.existing, KEY_WOW64_32KEY);
    EnsureUpdateSchedulerAutostart(kFolder);
    // The raw data of a string value includes its terminating null, hence the added '\0'.
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kRun, "HelionQuillUpdateSched", KEY_WOW64_32KEY),
              c.expected + '\0');
}

// Even an unquoted or foreign command is kept. The c_str() pointers stay valid because both
// strings live as long as the program.
INSTANTIATE_TEST_SUITE_P(Cases, AutostartTest,
                         ::testing::Values(AutostartCase{"Missing", nullptr, kQuoted},
                                           AutostartCase{"QuotedKept", kQuoted.c_str(), kQuoted},
                                           AutostartCase{"UnquotedKept", kUnquoted.c_str(), kUnquoted},
                                           AutostartCase{"ForeignKept", "C:\\other.exe", "C:\\other.exe"}),
                         [](const ::testing::TestParamInfo<AutostartCase>& info) { return info.param.name; });

// Runs without a parameter on the parameterized fixture, so it must not call GetParam().
TEST_F(AutostartTest, DefaultsToTheSystemsCommonProgramFiles) {
    EnsureUpdateSchedulerAutostart();
    const std::string expected = updateSchedulerCommand(SysInfo::getCommonProgramFilesDir());
    EXPECT_NE(expected.find("Common Files\\Quill\\Quill Update\\qusched.exe\""), std::string::npos)
        << expected;
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, kRun, "HelionQuillUpdateSched", KEY_WOW64_32KEY), expected + '\0');
}

// The folder's trailing backslash must not be doubled in the joined path.
TEST(UpdateSchedulerCommandTest, JoinsAndQuotes) {
    EXPECT_EQ(updateSchedulerCommand("C:\\Common Files\\"),
              "\"C:\\Common Files\\Quill\\Quill Update\\qusched.exe\"");
}

}  // namespace
