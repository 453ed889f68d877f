// Runs one row of the table: the run sequence over a fresh set of fakes, then the row's checks.
#include "RunTable.h"

#include <cctype>

#include "LogText.h"
#include "RunSequence.h"

namespace online::runtable {

namespace {

// The index of the first event at or after `from` that contains `text`, or events.size().
std::size_t findFrom(const std::vector<std::string>& events, const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].find(text) != std::string::npos) return i;
    }
    return events.size();
}

}  // namespace

TEST_P(RunTable, EndsAsExpected) {
    const Case& c = GetParam();
    FakeWorld world;
    if (c.setup) c.setup(world);
    world.checks.sponsorInfo = world.downloader.config.sponsorInfo;
    Services services = world.services();
    OwnBundle bundle;
    bundle.builtInConfigAddress = "https://localhost/qvm/config.xml";
    RunSequence sequence(services, bundle);
    const testlog::Watch log;
    const int exitCode = sequence.run(std::wstring(L"\"C:\\dl\\QuillOnlineSetup.exe\" ") + c.arguments);
    const auto& events = world.journal.events;

    std::string journal;
    for (const auto& event : events) journal += "  " + event + "\n";
    EXPECT_EQ(exitCode, c.exitCode) << journal;
    EXPECT_EQ(findFrom(events, "closing", 0) < events.size(), c.closing) << journal;
    for (const auto& text : c.present)
        EXPECT_LT(findFrom(events, text, 0), events.size()) << "missing " << text << "\n" << journal;
    for (const auto& text : c.absent)
        EXPECT_EQ(findFrom(events, text, 0), events.size()) << "unexpected " << text << "\n" << journal;
    std::size_t at = 0;
    for (const auto& text : c.ordered) {
        const std::size_t found = findFrom(events, text, at);
        EXPECT_LT(found, events.size()) << "not in order: " << text << "\n" << journal;
        at = found + 1;
    }
    const std::string records = log.appended();
    for (const auto& record : c.records)
        EXPECT_NE(records.find("\t" + record + "\r\n"), std::string::npos)
            << "record missing: " << record << "\n"
            << records;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

}  // namespace online::runtable
