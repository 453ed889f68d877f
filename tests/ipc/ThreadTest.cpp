#include "ipc/Thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSync.h"

namespace {

class Recorder : public ipc::Runnable {
  public:
    Recorder(Counter& destroyed, bool fail) : destroyed_(destroyed), fail_(fail) {}
    ~Recorder() override { destroyed_.increment(); }
    void run() override {
        // Stored before the possible throw, and read by the test only after join().
        seenId = ipc::Thread::currentId();
        if (fail_) throw std::runtime_error("thread-test-failure");
    }
    ipc::ThreadId seenId = ipc::kNoThread;

  private:
    Counter& destroyed_;
    bool fail_;
};

TEST(ThreadTest, NullRunnableStartsNothing) { EXPECT_EQ(ipc::Thread::start(nullptr, true), ipc::kNoThread); }

TEST(ThreadTest, RunsOnANewThreadAndJoins) {
    Counter destroyed;
    Recorder recorder(destroyed, false);
    // Passing false keeps ownership here; the recorder is on the stack and must not be deleted by
    // the thread.
    const ipc::ThreadId id = ipc::Thread::start(&recorder, false);
    ipc::Thread::join(id);
    EXPECT_EQ(recorder.seenId, id);
    EXPECT_NE(id, ipc::Thread::currentId());
    EXPECT_EQ(destroyed.value(), 0);
    // An id that ended joins at once.
    ipc::Thread::join(id);
}

struct OwnedCase {
    const char* name;
    bool fail;
};

class ThreadOwnershipTest : public ::testing::TestWithParam<OwnedCase> {};

TEST_P(ThreadOwnershipTest, OwnedRunnableIsDestroyedAfterItRan) {
    Counter destroyed;
    const testlog::Watch log;
    const ipc::ThreadId id = ipc::Thread::start(new Recorder(destroyed, GetParam().fail), true);
    ASSERT_NE(id, ipc::kNoThread);
    destroyed.waitFor(1);
    ipc::Thread::join(id);
    EXPECT_EQ(destroyed.value(), 1);
    if (GetParam().fail) {
        EXPECT_NE(log.appended().find("Exception with message 'thread-test-failure' caught"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadOwnershipTest,
                         ::testing::Values(OwnedCase{"returns", false}, OwnedCase{"throws", true}),
                         [](const ::testing::TestParamInfo<OwnedCase>& info) { return info.param.name; });

}  // namespace
