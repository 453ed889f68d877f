#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "pings/InstallPing.h"
#include "TestSupport.h"

namespace {

constexpr const char* kMetrics = "Software\\QvmMetrics";
constexpr const char* kPolicy = "SOFTWARE\\Quillworks\\Quill Update\\Policy";

// RegCreateKeyExA opens the key if it already exists, so several values can be put into one key
// one after another.
void put(const char* key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    RegSetValueExA(handle, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
}

void putText(const char* key, const char* name, const std::string& text) {
    // The size of a REG_SZ value includes the terminating null, hence the added 1.
    put(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// Returns the raw bytes, including a string's terminating null. A missing key, a missing value and
// a value of more than 512 bytes all give nullopt.
std::optional<std::string> read(const char* key, const char* name, DWORD* type = nullptr) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    char data[512];
    DWORD size = sizeof(data);
    const LONG status = RegQueryValueExA(handle, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return std::string(data, size);
}

std::optional<DWORD> number(const char* name) {
    DWORD type = 0;
    const auto data = read(kMetrics, name, &type);
    // Type and size are checked before the bytes are read as a DWORD. A stored 0 still gives a
    // value, so EXPECT_FALSE(number(...)) means that no such number is stored.
    if (!data || type != REG_DWORD || data->size() != 4) return std::nullopt;
    return *reinterpret_cast<const DWORD*>(data->data());
}

std::optional<std::string> text(const char* name) {
    auto data = read(kMetrics, name);
    // Removes the one terminating null that read() keeps, so that the result compares equal to a
    // plain literal.
    if (data && !data->empty() && data->back() == '\0') data->pop_back();
    return data;
}

class QvmMetricsTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMetrics); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMetrics); }

    static pings::QvmMetricsTexts update(const std::string& version, int exitCode) {
        pings::QvmMetricsTexts texts;
        EXPECT_EQ(pings::GetUpdatedQvmMetrics(version, exitCode, texts), 0);
        return texts;
    }
};

TEST_F(QvmMetricsTest, AFirstSuccessCountsTheMachine) {
    const auto texts = update("1.8.0_65-b17", 0);
    // The text tells whether the machine had been counted before this call, so it is "false"
    // although MachineCount is 1 afterwards.
    EXPECT_EQ(texts.machineCounted, "false");
    EXPECT_EQ(texts.installAttempts, "1");
    EXPECT_EQ(texts.updateCount, "0");
    EXPECT_EQ(number("MachineCount"), 1u);
    EXPECT_EQ(number("UpdateCount"), 0u);
    EXPECT_EQ(text("QvmVersion"), "1.8.0_65-b17");
    // A second success of the same version counts the machine as known and is no update.
    const auto again = update("1.8.0_65-b17", 0);
    EXPECT_EQ(again.machineCounted, "true");
    EXPECT_EQ(again.updateCount, "0");
}

TEST_F(QvmMetricsTest, FailedAttemptsCountUpUntilASuccess) {
    const char* expected[] = {"1", "2"};
    for (const char* attempts : expected) {
        const auto texts = update("1.8.0_65-b17", 1603);
        EXPECT_EQ(texts.installAttempts, attempts);
        // A failed attempt reports "ZZ" here, neither "true" nor "false".
        EXPECT_EQ(texts.machineCounted, "ZZ");
    }
    EXPECT_EQ(number("InstallAttempts"), 2u);
    EXPECT_EQ(text("NewQvmVersion"), "1.8.0_65-b17");
    const auto success = update("1.8.0_65-b17", 0);
    // The success counts as an attempt too: 2 stored failures plus this one make 3. Only then are
    // the stored count and its version removed.
    EXPECT_EQ(success.installAttempts, "3");
    EXPECT_FALSE(number("InstallAttempts"));
    EXPECT_FALSE(text("NewQvmVersion"));
}

// The code -128 ends the series of attempts as a success does, reporting 1 + 1 = 2 and clearing
// the count, but it stores no QvmVersion.
TEST_F(QvmMetricsTest, AMappedCancellationLeavesNoAttempt) {
    update("1.8.0_65-b17", 1603);
    const auto texts = update("1.8.0_65-b17", -128);
    EXPECT_EQ(texts.installAttempts, "2");
    EXPECT_FALSE(number("InstallAttempts"));
    EXPECT_FALSE(text("NewQvmVersion"));
    EXPECT_FALSE(text("QvmVersion"));
}

TEST_F(QvmMetricsTest, AnOlderInstallationIsNoUpdateAndANewerOneIs) {
    putText(kMetrics, "QvmVersion", "1.8.0_71-b15");
    const DWORD count = 4;
    put(kMetrics, "UpdateCount", REG_DWORD, &count, sizeof(count));
    // The stored version 71 is newer than 65, so the count stays at 4 and the stored version is
    // not lowered. Version 77 then raises both.
    EXPECT_EQ(update("1.8.0_65-b17", 0).updateCount, "4");
    EXPECT_EQ(text("QvmVersion"), "1.8.0_71-b15");
    EXPECT_EQ(update("1.8.0_77-b03", 0).updateCount, "5");
    EXPECT_EQ(text("QvmVersion"), "1.8.0_77-b03");
}

TEST_F(QvmMetricsTest, StoredVersionsThatDoNotParseCountAsAbsent) {
    putText(kMetrics, "QvmVersion", "not a version");
    const DWORD attempts = 7;
    put(kMetrics, "InstallAttempts", REG_DWORD, &attempts, sizeof(attempts));
    putText(kMetrics, "NewQvmVersion", "garbage");
    testsupport::LogWatch log;
    const auto texts = update("1.8.0_65-b17", 0);
    // The 7 stored attempts belong to a version that cannot be read, so counting starts again at 1
    // and does not go on to 8.
    EXPECT_EQ(texts.installAttempts, "1");
    EXPECT_EQ(texts.updateCount, "0");
    EXPECT_EQ(text("QvmVersion"), "1.8.0_65-b17");
    const auto warnings = log.messages("WARNING");
    ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(log.containsPrefix("INFO",
                                   "GetUpdatedQvmMetrics() - MachineCounted: false, InstallAttempts: 1, "
                                   "UpdateCount: 0"));
}

TEST_F(QvmMetricsTest, AStoredVisitorIdNeedsSixteenCharacters) {
    // The fixture clears only the metrics key, so this test removes the policy key itself, before
    // and after.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kPolicy);
    putText(kPolicy, "VisitorId", "0123456789abcde");
    pings::EnsureVisitorId();
    const std::string made = pings::visitorId();
    EXPECT_NE(made, "0123456789abcde");
    EXPECT_NE(made.find('-'), std::string::npos);
    // The shortest id has 3 digits, 8 filling "f" and the hyphen, 12 characters in all.
    EXPECT_GE(made.size(), 12u);
    auto stored = read(kPolicy, "VisitorId");
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->c_str()), made);

    // With 16 characters the stored id is kept as it is, even without a hyphen.
    putText(kPolicy, "VisitorId", "0123456789abcdef");
    pings::EnsureVisitorId();
    EXPECT_EQ(pings::visitorId(), "0123456789abcdef");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kPolicy);
}

// A stored id of exactly the buffer's 32 bytes without a zero, of each type: none may be read as text
// past its end; each counts as absent and a fresh id is made and stored.
TEST_F(QvmMetricsTest, AVisitorIdOfAnyOtherTypeOrWithoutItsZeroIsReplaced) {
    const std::string filled(32, 'A');
    const DWORD number = 0x41414141;
    const unsigned long long wide = 0x4141414141414141ull;
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    };
    const Case cases[] = {
        {"REG_BINARY", REG_BINARY, filled.data(), 32}, {"REG_MULTI_SZ", REG_MULTI_SZ, filled.data(), 32},
        {"REG_SZ", REG_SZ, filled.data(), 32},         {"REG_EXPAND_SZ", REG_EXPAND_SZ, filled.data(), 32},
        {"REG_NONE", REG_NONE, filled.data(), 32},     {"REG_DWORD", REG_DWORD, &number, sizeof(number)},
        {"REG_QWORD", REG_QWORD, &wide, sizeof(wide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kPolicy);
        put(kPolicy, "VisitorId", c.type, c.data, c.size);
        pings::EnsureVisitorId();
        const std::string made = pings::visitorId();
        EXPECT_LT(made.size(), 32u);
        EXPECT_EQ(made.find('A'), std::string::npos) << made;
        EXPECT_NE(made.find('-'), std::string::npos) << made;
        DWORD type = REG_NONE;
        const auto stored = read(kPolicy, "VisitorId", &type);
        ASSERT_TRUE(stored);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(std::string(stored->c_str()), made);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kPolicy);
}

}  // namespace
