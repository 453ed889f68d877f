#include <gtest/gtest.h>

#include <set>

#include "AuRegistry.h"
#include "au/Config.h"
#include "au/Protection.h"
#include "au/RegData.h"
#include "TestSupport.h"

namespace {

using namespace autest;

class AutoUpdateSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { removePolicyKeys(); }
    void TearDown() override { removePolicyKeys(); }
};

TEST_F(AutoUpdateSettingsTest, ProtectedNumbersAreBase64TextInTheCurrentLayoutAndPlainInTheLegacyOne) {
    au::RegData current(au::Layout::Current);
    current.setValue(au::values::kUpdateSchedule, 0x01020307u);
    const auto stored = raw(kChecker, "UpdateSchedule");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    // One terminating zero as the registry keeps strings, none inside the text.
    ASSERT_FALSE(stored->data.empty());
    // Drops the terminating zero that raw() keeps, so the next check looks for zeros inside the
    // text only.
    const std::string text = stored->data.substr(0, stored->data.size() - 1);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // Some Base64 encoders break long output into lines; the stored text must be one line.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    const auto plain = au::protection::unprotect(au::protection::fromBase64(text));
    // The number is protected as its four bytes in memory order, lowest first: 0x01020307 becomes
    // 07 03 02 01.
    EXPECT_EQ(plain, (std::vector<std::uint8_t>{0x07, 0x03, 0x02, 0x01}));
    EXPECT_EQ(au::RegData(au::Layout::Current).getValue(au::values::kUpdateSchedule), 0x01020307u);
    EXPECT_FALSE(raw(kPolicy, "UpdateSchedule"));

    au::RegData legacy(au::Layout::Legacy);
    legacy.setValue(au::values::kUpdateSchedule, 9);
    EXPECT_EQ(dword(kPolicy, "UpdateSchedule"), 9u);
    EXPECT_EQ(legacy.getValue(au::values::kUpdateSchedule), 9u);
}

TEST_F(AutoUpdateSettingsTest, ALegacyScheduleIsReadFromThePolicyKeyAndWrittenProtectedUnderTheChecker) {
    putDword(kPolicy, "Frequency", 1060);
    putDword(kPolicy, "UpdateSchedule", 7);
    putDword(kPolicy, "UpdateMin", 45);
    bool valid = false;
    const au::Schedule schedule = au::Config(au::Layout::Legacy).getSchedule(valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(schedule, (au::Schedule{1060, 7, 45}));
    // Only the layout changes between reading and writing, which is the path an upgrade takes.
    au::Config(au::Layout::Current).setSchedule(schedule);
    EXPECT_EQ(raw(kChecker, "UpdateSchedule")->type, static_cast<DWORD>(REG_SZ));
    bool readBack = false;
    EXPECT_EQ(au::Config(au::Layout::Current).getSchedule(readBack), schedule);
    EXPECT_TRUE(readBack);
}

TEST_F(AutoUpdateSettingsTest, AnUnreadableScheduleIsReplacedByARandomOneThatIsWrittenBack) {
    // Eight protected bytes where four belong.
    const auto eight = au::protection::toBase64(au::protection::protect({1, 2, 3, 4, 5, 6, 7, 8}));
    // The text decodes and decrypts without error, so the size check alone rejects it.
    putString(kChecker, "Frequency", eight);
    testsupport::LogWatch log;
    bool valid = false;
    const au::Schedule schedule = au::Config(au::Layout::Current).getSchedule(valid);
    // The flag is true even though the stored data was unusable, because a replacement was made.
    EXPECT_TRUE(valid);
    const auto errors = log.messages("ERROR");
    // One failure gives two records: the value reader logs the cause, then getSchedule() repeats
    // it and adds that it reschedules.
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(errors[0].rfind("getValue(DWORD) failed: ", 0), 0u);
    EXPECT_NE(errors[0].find("decrypted data has wrong size"), std::string::npos);
    EXPECT_EQ(errors[1].rfind("getSchedule failed: ", 0), 0u);
    EXPECT_NE(errors[1].find("decrypted data has wrong size, rescheduling"), std::string::npos);
    bool readBack = false;
    // Reading the same schedule again shows that the replacement was stored; a newly drawn one
    // would very likely differ.
    EXPECT_EQ(au::Config(au::Layout::Current).getSchedule(readBack), schedule);

    // Text that is not Base64 fails the same way.
    putString(kChecker, "UpdateMin", "***");
    bool again = false;
    au::Config(au::Layout::Current).getSchedule(again);
    EXPECT_TRUE(again);
}

TEST_F(AutoUpdateSettingsTest, NotifyTypes) {
    struct Row {
        const char* what;
        // An empty optional means that the value is not written at all, which is a different case
        // from 0.
        std::optional<DWORD> download, install;
        int type;
        // True where the stored pair is unusable and must be replaced by download = 1, install =
        // 0.
        bool rewritten;
    };
    const std::vector<Row> rows = {
        {"download", 1, 0, 0, false},
        {"install", 0, 1, 1, false},
        {"both set", 1, 1, 0, true},
        {"neither set", 0, 0, 0, true},
        {"missing", std::nullopt, std::nullopt, 0, true},
    };
    for (const auto& row : rows) {
        // Without this, a "missing" row would find the values that the previous row's repair
        // wrote.
        removePolicyKeys();
        if (row.download) putDword(kChecker, "NotifyDownload", *row.download);
        if (row.install) putDword(kChecker, "NotifyInstall", *row.install);
        testsupport::LogWatch log;
        EXPECT_EQ(au::Config(au::Layout::Current).getNotifyType(), row.type) << row.what;
        const auto errors = log.messages("ERROR");
        if (row.rewritten) {
            EXPECT_EQ(dword(kChecker, "NotifyDownload"), 1u) << row.what;
            EXPECT_EQ(dword(kChecker, "NotifyInstall"), 0u) << row.what;
            ASSERT_FALSE(errors.empty()) << row.what;
            // Looks at the last record, so records logged earlier by the value reader do not
            // matter.
            EXPECT_EQ(errors.back().rfind("getNotifyType failed: ", 0), 0u) << row.what;
            EXPECT_NE(errors.back().find(", reset to default"), std::string::npos) << row.what;
        } else {
            // Valid pairs must be left as they were, with nothing logged.
            EXPECT_EQ(dword(kChecker, "NotifyDownload"), row.download) << row.what;
            EXPECT_EQ(dword(kChecker, "NotifyInstall"), row.install) << row.what;
            EXPECT_TRUE(errors.empty()) << row.what;
        }
    }
    // Inconsistent data is named in the record.
    removePolicyKeys();
    putDword(kChecker, "NotifyDownload", 1);
    putDword(kChecker, "NotifyInstall", 1);
    testsupport::LogWatch log;
    au::Config(au::Layout::Current).getNotifyType();
    EXPECT_NE(log.messages("ERROR").back().find("inconsistent data, reset to default"), std::string::npos);
}

TEST_F(AutoUpdateSettingsTest, AnUnknownNotifyTypeWritesNothing) {
    // Starts from the opposite of the defaults, so both a partial write and a silent reset would
    // change what is checked at the end.
    putDword(kChecker, "NotifyDownload", 0);
    putDword(kChecker, "NotifyInstall", 1);
    testsupport::LogWatch log;
    au::Config config(au::Layout::Current);
    EXPECT_THROW(config.setNotifyType(2), std::runtime_error);
    EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{"setNotifyType: unknown value: 2"});
    EXPECT_EQ(dword(kChecker, "NotifyDownload"), 0u);
    EXPECT_EQ(dword(kChecker, "NotifyInstall"), 1u);
}

TEST_F(AutoUpdateSettingsTest, UnknownLocationsAndFormsAreRejected) {
    au::RegData data(au::Layout::Current);
    // The first descriptor has an unknown second field and is read, the next an unknown third
    // field and is written. Both raise logic_error, unlike the runtime_error for a bad notify
    // type.
    EXPECT_THROW(data.getValue(au::ValueDescriptor{"X", 2, 0}), std::logic_error);
    EXPECT_THROW(data.setValue(au::ValueDescriptor{"X", 1, 5}, 1), std::logic_error);
}

TEST(AutoUpdateScheduleTest, RandomSchedulesHaveTheirShapeAndDifferBetweenSeeds) {
    std::set<std::uint32_t> hours;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> distinct;
    // Fixed seeds start the generator from the same states on each run.
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::mt19937 generator(seed);
        const au::Schedule s = au::makeRandomSchedule(generator);
        const std::uint32_t low = s.frequency & 0xFF, second = (s.frequency >> 8) & 0xFF;
        EXPECT_EQ(s.frequency & 0xFFFF0000u, 0u);
        // `low & (low - 1)` clears the lowest set bit, so zero means exactly one bit: 4 & 3 is 0
        // and passes, 6 & 5 is 4 and fails. The limit 0x80 leaves seven possible bits, one for
        // each day of the week.
        EXPECT_TRUE(low != 0 && (low & (low - 1)) == 0 && low < 0x80) << s.frequency;
        EXPECT_TRUE(second != 0 && (second & (second - 1)) == 0 && second < 0x80) << s.frequency;
        EXPECT_LT(s.updateSchedule, 24u);
        EXPECT_LT(s.updateMin, 60u);
        hours.insert(s.updateSchedule);
        distinct.insert({s.frequency, s.updateSchedule, s.updateMin});
    }
    // The bounds are loose, since some of the 50 draws may coincide by chance.
    EXPECT_GT(hours.size(), 5u);
    EXPECT_GT(distinct.size(), 40u);
    // The process's own generator moves on between calls.
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> own;
    for (int i = 0; i < 10; ++i) {
        const au::Schedule s = au::makeRandomSchedule();
        own.insert({s.frequency, s.updateSchedule, s.updateMin});
    }
    EXPECT_GT(own.size(), 1u);
    // Days run from 0 to 6, so 7 is the first value out of range.
    EXPECT_THROW(au::weeklyDayBit(7), std::runtime_error);
}

}  // namespace
