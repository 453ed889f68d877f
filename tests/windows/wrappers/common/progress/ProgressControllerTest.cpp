#include "progress/ProgressController.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "RecordingSink.h"
#include "TestSupport.h"
#include "progress/OperationMailbox.h"

namespace {

using progress::OperationReport;

// The process id and the test's own word keep mailboxes apart, so neither another test nor a
// parallel run can write into this one.
std::string mailboxName(const char* test) {
    return "QuillProgressControllerTest-" + std::to_string(GetCurrentProcessId()) + "-" + test;
}

// Waits for the reader by polling every 5 ms, about 15 seconds at most, and returns as soon as the
// condition holds. A slow machine costs time, not a failure.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        Sleep(5);
    }
    return condition();
}

TEST(ProgressController, StopBeforeAnyReportEndsTheReaderAndEmptiesTheMailbox) {
    const std::string name = mailboxName("early-stop");
    progress::OperationMailbox observer(name.c_str());
    observer.write({3, 1});  // left over from someone else: the controller starts from nothing
    RecordingSink sink;
    ProgressController controller(sink, name.c_str());
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    controller.start();
    controller.stop();
    EXPECT_EQ(ProgressController::RunState::Stopped, controller.runState());
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    EXPECT_TRUE(sink.percents().empty());
    controller.stop();  // a second stop returns at once
}

TEST(ProgressController, ShowsTheWeightedShareOfTheReportedOperations) {
    const std::string name = mailboxName("follow");
    progress::OperationMailbox observer(name.c_str());
    RecordingSink sink;
    ProgressController controller(sink, name.c_str());
    controller.start();
    progress::ClientOperation writer(name.c_str());
    writer.write({2, 2});
    ASSERT_TRUE(eventually([&] { return controller.position() == 222; })) << controller.position();
    writer.write({4, 2});  // chunks 3 and 4 at once: 100 000 of 135 000
    // 100 000 / 135 000 is 740.74 thousandths, which is rounded to 741; a truncated 740 would make
    // this wait run out.
    ASSERT_TRUE(eventually([&] { return controller.position() == 741; })) << controller.position();
    EXPECT_DOUBLE_EQ(74.1, sink.last());
    controller.stop();
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    // Copied after stop(), when the reader adds nothing more. The shown percentage may repeat but
    // must never go back.
    const std::vector<double> percents = sink.percents();
    for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]) << i;
}

TEST(ProgressController, AFailingReaderStillEndsTheSequenceAndStopReturns) {
    const std::string name = mailboxName("failing");
    progress::OperationMailbox observer(name.c_str());
    RecordingSink sink;
    // Set before start(), because the reader calls it from its own thread and the member has no
    // lock. The exception must end in the log and not leave that thread, which would terminate the
    // process.
    sink.onProgress = [](double) { throw std::runtime_error("screen gone"); };
    testsupport::LogWatch watch;
    ProgressController controller(sink, name.c_str());
    controller.start();
    progress::ClientOperation(name.c_str()).write({2, 2});
    ASSERT_TRUE(
        eventually([&] { return controller.runState() == ProgressController::RunState::SequenceEnded; }));
    controller.stop();
    EXPECT_EQ(ProgressController::RunState::Stopped, controller.runState());
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    EXPECT_TRUE(watch.containsPrefix("ERROR", "Exception with message '")) << "no record of the failure";
}

TEST(ProgressController, WithoutAWorkerStopStillEmptiesTheMailbox) {
    const std::string name = mailboxName("silent");
    progress::OperationMailbox observer(name.c_str());
    RecordingSink sink;
    ProgressController controller(sink, name.c_str());
    // start() is never called, so nothing reads this report and the sink stays empty; stop() has
    // to clear it all the same.
    progress::ClientOperation(name.c_str()).write({7, 2});
    controller.stop();
    EXPECT_EQ((OperationReport{0, 0}), observer.read());
    EXPECT_TRUE(sink.percents().empty());
}

TEST(ProgressController, PositionsAboveTheRangeShowAsTheWhole) {
    RecordingSink sink;
    // The name is a temporary that is gone once the constructor returns.
    ProgressController controller(sink, mailboxName("range").c_str());
    controller.setPosition(500);
    controller.setPosition(5000);
    // Positions are tenths of a percent: 500 shows as 50.0, and 5000 is limited to 1000, shown as
    // 100.0.
    EXPECT_EQ((std::vector<double>{50.0, 100.0}), sink.percents());
    EXPECT_EQ(1000u, controller.position());
}

}  // namespace
