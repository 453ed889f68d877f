// Runs one row of the table: the run sequence over a fresh set of fakes, then the row's checks.
#include "RunTable.h"

#include <cctype>

#include "LogText.h"
#include "online/RunSequence.h"

namespace online::runtable {

namespace {

// The index of the first event at or after `from` that contains `text`, or events.size().
std::size_t findFrom(const std::vector<std::string>& events, const std::string& text, std::size_t from) {
    // When `from` is at or past the end the loop does not run, so the result is still
    // events.size() and callers can compare against that one value.
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].find(text) != std::string::npos) return i;
    }
    return events.size();
}

// Where the journal departs from the expected one, for a message that points at the step.
std::string journalDifference(const std::vector<std::string>& events,
                              const std::vector<std::string>& expected) {
    std::size_t i = 0;
    while (i < events.size() && i < expected.size() && events[i] == expected[i]) ++i;
    if (i == events.size() && i == expected.size()) return {};
    const std::string got = i < events.size() ? events[i] : "<end of journal>";
    const std::string wanted = i < expected.size() ? expected[i] : "<end of journal>";
    return "journal differs at event " + std::to_string(i) + ": got \"" + got + "\", expected \"" + wanted +
           "\"";
}

}  // namespace

std::vector<std::string> silentRunThroughDownload(std::vector<std::string> rest) {
    std::vector<std::string> journal = {"detect:49",
                                        "install-status-cleared",
                                        "reinstall-check",
                                        "acquire",
                                        "install-status:,;s300|-149;;;event7=1",
                                        "probe:https://localhost/qvm/config.xml",
                                        "disk:C:\\",
                                        "download:qvm1.8.0_65full.msi,au.msi, quiet",
                                        "decode-arriving:qvm1.8.0_65full.msi",
                                        "wait-download",
                                        "held:C:\\w\\qvm1.8.0_65full.msi",
                                        "held:C:\\w\\au.msi",
                                        "ping-settings"};
    journal.insert(journal.end(), rest.begin(), rest.end());
    return journal;
}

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
    // The rows keep the numbers the process ends with: those are what administrators' scripts see.
    const int exitCode =
        exitCodeValue(sequence.run(std::wstring(L"\"C:\\dl\\QuillOnlineSetup.exe\" ") + c.arguments));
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
    if (!c.journal.empty()) {
        EXPECT_EQ(journalDifference(events, c.journal), "") << journal;
    }
    const std::string records = log.appended();
    for (const auto& record : c.records)
        EXPECT_NE(records.find("\t" + record + "\r\n"), std::string::npos)
            << "record missing: " << record << "\n"
            << records;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so "no-offer" becomes "no_offer".
    // Rows whose names differ only in punctuation would collide. The cast keeps negative char
    // values out of isalnum, where they are undefined.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

}  // namespace online::runtable
