#include "progress/OperationSequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RecordingTarget.h"
#include "ipc/Thread.h"
#include "progress/OperationMailbox.h"

namespace {

using progress::OperationReport;
using progress::OperationSequence;

const std::uint32_t kUnits = 135000;  // target range = total: positions read as chunk values

// A clock the test moves by hand, so that time-driven steps do not depend on the machine's speed.
struct ManualClock {
    // Atomic, because the timer reads the time while the test moves it.
    std::atomic<std::uint64_t> now{1000};
    progress::Clock clock() {
        // The function keeps a pointer to this object, so the clock must outlive the sequence
        // using it. The tests declare it first, which makes it the later one to be destroyed.
        return [this] { return now.load(); };
    }
};

// How long a wait for the reader thread may take: far beyond what a working build needs, short enough
// that a broken one fails at once rather than at the ctest timeout.
constexpr std::chrono::milliseconds kWaitBound{2000};

// Waits until `condition` holds, at most kWaitBound by the clock.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        ipc::Thread::sleep(1);
    }
    return condition();
}

// Joins a reader once it has returned. One that has not within the bound fails the test and is ended
// through finish(); one that not even finish() ends stops the program with a message, since the test
// cannot go on with a thread that still uses its objects.
void joinReader(std::thread& reader, const std::atomic<bool>& returned, OperationSequence& sequence) {
    if (!eventually([&] { return returned.load(); })) {
        ADD_FAILURE() << "the reader did not return within " << kWaitBound.count() << " ms";
        sequence.finish();
        if (!eventually([&] { return returned.load(); })) {
            std::fprintf(stderr, "the reader did not return even after finish(); stopping\n");
            std::abort();
        }
    }
    reader.join();
}

struct ReportCase {
    const char* name;
    std::vector<OperationReport> reports;
    std::uint32_t position;
    std::int32_t currentChunk;
    std::int32_t runningOperation;  // whose timer runs, 0 for none
    bool finished;
    int doneCalls;
};

class OperationSequenceReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(OperationSequenceReports, MoveTheChunks) {
    const ReportCase& c = GetParam();
    RecordingTarget target(kUnits);
    ManualClock time;  // stands still: a running timer sets the chunk position 0 and so changes nothing
    OperationSequence sequence(target, time.clock(), 1);
    // Handled on this thread in order, so the results can be checked at once without waiting.
    for (const OperationReport& report : c.reports) sequence.handle(report);
    EXPECT_EQ(c.position, target.position());
    EXPECT_EQ(c.currentChunk, sequence.chunks().currentChunkId());
    EXPECT_EQ(c.runningOperation, sequence.currentOperation());
    EXPECT_EQ(c.runningOperation != 0, sequence.timerRunning());
    EXPECT_EQ(c.finished, sequence.isFinished());
    EXPECT_EQ(c.doneCalls, target.doneCalls());
}

// The second number of a report is its state: 1 starts, 2 completes, 3 finishes the whole run. A
// completion need not follow its start: {4, 2} while 1 is running passes chunks 1 to 4 and leaves
// 100000 with chunk 5 current and no timer. A finish moves to the chunk named but does not fill
// it, so {3, 3} stays at 30000 without a done call.
INSTANTIATE_TEST_SUITE_P(
    Progress, OperationSequenceReports,
    ::testing::Values(
        ReportCase{"Operation5RightAfter2", {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {5, 1}}, 100000, 5, 5, false, 0},
        ReportCase{"TheSameReportReadManyTimesCountsOnce",
                   {{1, 1}, {1, 1}, {1, 1}, {1, 2}, {1, 2}, {1, 2}},
                   20000,
                   2,
                   0,
                   false,
                   0},
        ReportCase{"AStartSkipsTheChunksBefore", {{3, 1}, {3, 1}}, 30000, 3, 3, false, 0},
        ReportCase{
            "ALateReportIsIgnoredAndLeavesTheRunningTimer", {{2, 1}, {1, 2}, {1, 1}}, 20000, 2, 2, false, 0},
        ReportCase{"ACompletionOfAnotherOperationMovesToIt", {{1, 1}, {4, 2}}, 100000, 5, 0, false, 0},
        ReportCase{"SequenceFinishedEndsTheRun", {{2, 1}, {3, 3}}, 30000, 3, 0, true, 0},
        ReportCase{"FinishedForTheRunningOperation", {{2, 1}, {2, 3}}, 20000, 2, 0, true, 0},
        ReportCase{"CompletingTheLastChunkFinishesWithoutAPosition", {{7, 1}, {7, 2}}, 130000, 0, 0, true, 1},
        ReportCase{"IdZeroInvalidStatesAndUnknownIdsAreIgnored",
                   {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 4}, {1, -1}, {9, 1}, {-3, 2}},
                   0,
                   1,
                   0,
                   false,
                   0}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(OperationSequence, ARunningOperationAdvancesWithTimeAndAnOverrunCompletesItsChunk) {
    RecordingTarget target(kUnits);
    ManualClock time;
    OperationSequence sequence(target, time.clock(), 1);
    sequence.handle({1, 1});
    time.now += 5000;
    ASSERT_TRUE(eventually([&] { return target.position() == 5000; })) << target.position();

    time.now += 60000;  // far beyond the 20 s of operation 1
    ASSERT_TRUE(eventually([&] { return sequence.chunks().currentChunkId() == 2; }))
        << "chunk 2 never became current; it is " << sequence.chunks().currentChunkId();
    EXPECT_EQ(20000u, target.position());
    // The action found its chunk gone and left its timer running idle; the worker stops it.
    EXPECT_TRUE(sequence.timerRunning());
    sequence.releaseIdleTimer();
    EXPECT_FALSE(sequence.timerRunning());
    EXPECT_EQ(0, sequence.currentOperation());

    // The package's own completion report comes too late and changes nothing.
    sequence.handle({1, 2});
    sequence.handle({1, 1});
    EXPECT_EQ(20000u, target.position());
    EXPECT_EQ(2, sequence.chunks().currentChunkId());
    EXPECT_FALSE(sequence.timerRunning());

    sequence.handle({2, 1});
    time.now += 2500;
    ASSERT_TRUE(eventually([&] { return target.position() == 22500; })) << target.position();
}

std::string testMailboxName(const char* suffix) {
    return std::string("QuillProgressTest-") +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + suffix;
}

TEST(OperationSequence, FollowsTheMailboxUntilTheLastOperationCompletes) {
    const std::string name = testMailboxName("follow");
    progress::OperationMailbox mailbox(name.c_str());
    RecordingTarget target(kUnits);
    ManualClock time;
    OperationSequence sequence(target, time.clock(), 1);
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        sequence.follow(mailbox, 1);
        returned = true;
    });

    progress::ClientOperation writer(name.c_str());
    writer.write({2, 2});
    EXPECT_TRUE(eventually([&] { return sequence.chunks().currentChunkId() == 3; }))
        << "chunk 3 never became current; it is " << sequence.chunks().currentChunkId();
    writer.write({5, 1});
    EXPECT_TRUE(eventually([&] { return sequence.chunks().currentChunkId() == 5; }))
        << "chunk 5 never became current; it is " << sequence.chunks().currentChunkId();
    writer.write({7, 2});
    joinReader(reader, returned, sequence);

    EXPECT_TRUE(sequence.isFinished());
    EXPECT_FALSE(sequence.timerRunning());
    EXPECT_EQ(0, sequence.chunks().currentChunkId());
    EXPECT_EQ((std::vector<std::uint32_t>{20000, 30000, 60000, 100000, 120000, 130000}), target.positions());
    EXPECT_EQ(1, target.doneCalls());
}

TEST(OperationSequence, FinishEndsTheReaderBeforeAnyReport) {
    const std::string name = testMailboxName("finish");
    progress::OperationMailbox mailbox(name.c_str());
    RecordingTarget target(kUnits);
    OperationSequence sequence(target, {}, 1);
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        sequence.follow(mailbox, 1);
        returned = true;
    });
    sequence.finish();
    joinReader(reader, returned, sequence);
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(target.positions().empty());
    EXPECT_EQ(1, sequence.chunks().currentChunkId());
}

}  // namespace
