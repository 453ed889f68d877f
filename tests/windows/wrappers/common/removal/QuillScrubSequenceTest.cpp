#include "removal/QuillScrubSequence.h"

#include <gtest/gtest.h>

#include "RemovalFakes.h"

namespace qscrub {
namespace {

using testing::FakeEnvironment;
using testing::RecordingReport;
using testing::runtime;
using testing::ScriptedScreens;

BaselineFamilyNode family(const std::string& id, const std::string& baseline, const std::string& latest) {
    BaselineFamilyNode node;
    node.hasId = true;
    node.id = id;
    node.baselineVersion = baseline;
    node.latestVersion = latest;
    return node;
}

// The test site's document: 1.8 from 1.8.0_65, 1.7 current at 1.7.0_80, 1.6 from 1.6.0_51.
SecurityBaselines siteBaselines() {
    // Only 1.6 has an id below its baseline, so an installed 1.6.0_45-b06 is out of date, while
    // 1.7.0_80-b15 and 1.8.0_65-b17 meet their baselines.
    return SecurityBaselines({family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17"),
                              family("1.7.0_80", "1.7.0_80", "1.7.0_80-b15"),
                              family("1.6.0_45", "1.6.0_51", "1.6.0_51-b10")});
}

// A record with this architecture and version stays out of the considered list, as the last entry
// of threeOld() does.
const OwnRuntime kOwn{32, QuillVersionDetails("1.8.0_65-b17")};

// The fakes outlive the sequence that go() builds, so their traces can be read once it has ended.
struct RemovalRun {
    FakeEnvironment environment;
    ScriptedScreens screens;
    RecordingReport report;

    explicit RemovalRun(std::vector<InstalledRecord> installed) {
        environment.installed = std::move(installed);
        environment.baselines = siteBaselines();
    }
    // Each call builds a new sequence, but the fakes keep their state: a second go() would start
    // from the runtimes the first one left and add to the same traces.
    void go(bool silent) { QuillScrubSequence(environment, screens, kOwn).run(silent, report); }
    // Empty text means that no screen was reached.
    std::string calls() const {
        std::string text;
        for (const auto& call : screens.calls) text += (text.empty() ? "" : "; ") + call;
        return text;
    }
    // Holds the versions asked for, failed removals included; results() tells which of them
    // succeeded.
    std::string uninstalled() const {
        std::string text;
        for (const auto& version : environment.uninstalled) text += (text.empty() ? "" : ",") + version;
        return text;
    }
    std::string results() const {
        std::string text;
        for (const auto& result : report.results) text += (text.empty() ? "" : ",") + result;
        return text;
    }
};

// Four records, deliberately out of version order: two below their baselines, a 64-bit 1.7 at its
// baseline, and the own runtime, which gets excluded.
std::vector<InstalledRecord> threeOld() {
    return {runtime("1.8.0_51-b16"), runtime("1.7.0_80-b15", 64), runtime("1.6.0_45-b06"),
            runtime("1.8.0_65-b17")};
}

TEST(Candidates, AreTheConsideredRecordsThatAreOutOfDate) {
    RemovalContext context;
    context.installed = {runtime("1.8.0_51-b16"),
                         runtime("1.8.0_65-b17"),
                         runtime("1.8.0_65-b17", 64),
                         runtime("1.6.0_45-b06"),
                         runtime("1.6.0_30", 32, InstalledRecord::kModeStatic),
                         runtime("1.7.0_80-b15")};
    context.exclusions = {runtime("1.8.0_65-b17")};
    context.baselines = siteBaselines();
    const auto considered = consideredRecords(context);
    // The own runtime of the other architecture is no exclusion; version order, stable.
    EXPECT_EQ(testing::names(considered), "1.6.0_30,1.6.0_45-b06,1.7.0_80-b15,1.8.0_51-b16,1.8.0_65-b17");
    // 1.6.0_30 lies below 1.6.0_51 as well, but its static mode keeps it from being a candidate
    // although it is considered.
    EXPECT_EQ(testing::names(outOfDateRecords(considered, context.baselines)), "1.6.0_45-b06,1.8.0_51-b16");
}

TEST(QuillScrubSequence, SilentRemovesEveryCandidateWithoutAScreen) {
    RemovalRun run(threeOld());
    // The first candidate is the one that fails, so the second is only asked if the run goes on
    // past a failure.
    run.environment.failingUninstalls = {"1.6.0_45-b06"};
    run.go(true);
    // One entry means one detection: a silent run does not look again after removing.
    EXPECT_EQ(run.environment.filters, (std::vector<unsigned>{0x31}));
    EXPECT_EQ(run.report.considered, "1.6.0_45-b06,1.7.0_80-b15,1.8.0_51-b16");
    EXPECT_EQ(run.uninstalled(), "1.6.0_45-b06,1.8.0_51-b16");
    EXPECT_EQ(run.results(), "1.6.0_45-b06=0,1.8.0_51-b16=1");
    // drsSet tells a reported false from a flag that was never reported.
    EXPECT_TRUE(run.report.drsSet);
    EXPECT_FALSE(run.report.drs);
    EXPECT_EQ(run.calls(), "");
}

TEST(QuillScrubSequence, EndsQuietlyWhenOnlyTheOwnVersionOrCurrentOnesAreInstalled) {
    RemovalRun run({runtime("1.8.0_65-b17"), runtime("1.7.0_80-b15"),
                    runtime("1.6.0_20", 32, InstalledRecord::kModeStatic)});
    run.go(false);
    EXPECT_EQ(run.report.considered, "1.6.0_20,1.7.0_80-b15");
    EXPECT_EQ(run.calls(), "");
    EXPECT_EQ(run.uninstalled(), "");
    // The initial text is still there, so setRemaining was not called; a call with an empty list
    // would have left "".
    EXPECT_EQ(run.report.remaining, "(unset)");
}

TEST(QuillScrubSequence, ADeploymentRuleSetOnlyListsTheCandidates) {
    // A silent run shows nothing: nobody would be there to close the list.
    for (const bool silent : {false, true}) {
        RemovalRun run(threeOld());
        run.environment.ruleSet = true;
        // The script may stay empty, since the fake's rule set screen records its call without
        // taking an answer.
        run.go(silent);
        EXPECT_TRUE(run.report.drs);
        EXPECT_EQ(run.calls(), silent ? "" : "drs 1.6.0_45-b06,1.8.0_51-b16") << silent;
        EXPECT_EQ(run.uninstalled(), "") << silent;
    }
}

TEST(QuillScrubSequence, AFailureEndsTheRunWithWhatWasGathered) {
    RemovalRun failingBaselines(threeOld());
    // loadBaselines() now throws, and the run has to catch that, or the exception would leave go()
    // and fail the test.
    failingBaselines.environment.baselinesFail = true;
    failingBaselines.go(true);
    // An empty list here shows that the baselines are loaded before the report receives the
    // considered records.
    EXPECT_EQ(failingBaselines.report.considered, "");
    EXPECT_EQ(failingBaselines.uninstalled(), "");

    // A screen that cannot be shown (the script is empty) after the report has its considered list.
    RemovalRun failingScreen(threeOld());
    failingScreen.go(false);
    EXPECT_EQ(failingScreen.report.considered, "1.6.0_45-b06,1.7.0_80-b15,1.8.0_51-b16");
    EXPECT_EQ(failingScreen.uninstalled(), "");
}

// The interactive paths: the user's answers in order, and what the run did.
struct InteractiveCase {
    const char* name;
    std::deque<ScriptedScreens::Answer> script;
    const char* calls;
    const char* uninstalled;
    const char* remaining;
    bool ignored;
};

// On the scrub screen 2 starts the removal, 1 postpones it and 4 opens the version list. In the
// list 2 removes what is ticked and 1 goes back. The checkbox text has one digit per candidate in
// version order: "01" drops 1.6.0_45-b06 and keeps 1.8.0_51-b16, so the status counts 1/1. Ticks
// changed before going back are discarded, as the second "versions[11]" shows.
TEST(QuillScrubSequence, InteractiveRemovalFollowsTheUsersAnswers) {
    const InteractiveCase cases[] = {
        {"uninstall at once",
         {{2, ""}, {2, ""}},
         "scrub; progress; status Quill 1.6.0_45-b06 1/2; status Quill 1.8.0_51-b16 2/2; hide; finished",
         "1.6.0_45-b06,1.8.0_51-b16",
         "",
         false},
        {"remind me later", {{1, ""}}, "scrub", "", "1.6.0_45-b06,1.8.0_51-b16", true},
        {"untick one in the list",
         {{4, ""}, {2, "01"}, {2, ""}},
         "scrub; versions[11]; progress; status Quill 1.8.0_51-b16 1/1; hide; finished",
         "1.8.0_51-b16",
         "1.6.0_45-b06",
         false},
        {"untick everything",
         {{4, ""}, {2, "00"}},
         "scrub; versions[11]",
         "",
         "1.6.0_45-b06,1.8.0_51-b16",
         false},
        {"back selects everything again",
         {{4, ""}, {1, "00"}, {4, ""}, {2, ""}, {2, ""}},
         "scrub; versions[11]; scrub; versions[11]; progress; status Quill 1.6.0_45-b06 1/2; "
         "status Quill 1.8.0_51-b16 2/2; hide; finished",
         "1.6.0_45-b06,1.8.0_51-b16",
         "",
         false},
        {"back then uninstall keeps nothing of the list",
         {{4, ""}, {1, "10"}, {2, ""}, {2, ""}},
         "scrub; versions[11]; scrub; progress; status Quill 1.6.0_45-b06 1/2; status Quill 1.8.0_51-b16 "
         "2/2; "
         "hide; finished",
         "1.6.0_45-b06,1.8.0_51-b16",
         "",
         false},
        {"back then later",
         {{4, ""}, {1, ""}, {1, ""}},
         "scrub; versions[11]; scrub",
         "",
         "1.6.0_45-b06,1.8.0_51-b16",
         true},
    };
    for (const auto& c : cases) {
        RemovalRun run(threeOld());
        run.screens.script = c.script;
        run.go(false);
        EXPECT_EQ(run.calls(), c.calls) << c.name;
        EXPECT_EQ(run.uninstalled(), c.uninstalled) << c.name;
        EXPECT_EQ(run.report.remaining, c.remaining) << c.name;
        EXPECT_EQ(run.report.ignored, c.ignored) << c.name;
        // Surplus answers show up here. Missing ones show up in calls(), because the fake records
        // a screen before it throws.
        EXPECT_TRUE(run.screens.script.empty()) << c.name << ": answers left over";
    }
}

TEST(QuillScrubSequence, TheListAfterRemovalComesFromAFreshDetection) {
    RemovalRun run(threeOld());
    run.environment.failingUninstalls = {"1.8.0_51-b16"};
    // 2 starts the removal, and 4 on the finished screen opens the list of what was removed and
    // what remains.
    run.screens.script = {{2, ""}, {4, ""}};
    run.go(false);
    EXPECT_EQ(run.results(), "1.6.0_45-b06=1,1.8.0_51-b16=0");
    EXPECT_EQ(run.environment.filters, (std::vector<unsigned>{0x31, 0x31}));
    // The failed 1.8.0_51-b16 is still installed in the fake, so the second detection finds it
    // again as remaining; 1.6.0_45-b06 was erased when its uninstall succeeded.
    EXPECT_EQ(run.screens.calls.back(), "complete uninstalled=1.6.0_45-b06 remaining=1.8.0_51-b16");
}

}  // namespace
}  // namespace qscrub
