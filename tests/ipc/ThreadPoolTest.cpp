#include "ipc/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestSync.h"
#include "RowName.h"

namespace {

// What the actions of one test saw.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    Counter ran;
    // Counted in the destructor of Step, so it includes steps that were dropped without running.
    Counter destroyed;
};

class Step : public ipc::Runnable {
  public:
    Step(Journal& journal, int index, Gate* hold = nullptr) : journal_(journal), index_(index), hold_(hold) {}
    ~Step() override { journal_.destroyed.increment(); }
    void run() override {
        const int now = ++journal_.active;
        int most = journal_.mostActive.load();
        // Raises the maximum without a lock. A failed exchange reloads `most`: with now = 3 and
        // most = 2, another thread storing 4 makes the exchange fail, most becomes 4 and the loop
        // ends without lowering it.
        while (now > most && !journal_.mostActive.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard<std::mutex> lock(journal_.mutex);
            journal_.order.push_back(index_);
        }
        // The index is recorded and the lock released before this wait, so a test can see that a
        // held step is running.
        if (hold_) hold_->waitOpen();
        // Yields while still counted as active, which gives other steps a chance to overlap and
        // show up in mostActive.
        std::this_thread::yield();
        --journal_.active;
        journal_.ran.increment();
    }

  private:
    Journal& journal_;
    int index_;
    Gate* hold_;
};

class Failing : public ipc::Runnable {
  public:
    void run() override { throw std::runtime_error("pool-action-failure"); }
};

struct CapacityCase {
    unsigned capacity;
    int actions;
};

class ThreadPoolCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(ThreadPoolCapacityTest, RunsEveryActionWithinCapacity) {
    const CapacityCase c = GetParam();
    Journal journal;
    {
        ipc::ThreadPool pool(c.capacity);
        for (int i = 0; i < c.actions; ++i) ASSERT_TRUE(pool.add(new Step(journal, i)));
        pool.waitAll();
        EXPECT_EQ(journal.ran.value(), c.actions);
        // Actions are gone before waitAll returns.
        EXPECT_EQ(journal.destroyed.value(), c.actions);
    }
    EXPECT_LE(journal.mostActive.load(), static_cast<int>(c.capacity));
    std::vector<int> expected(c.actions);
    for (int i = 0; i < c.actions; ++i) expected[i] = i;
    // A single slot must keep the order of adding. With more slots steps may overtake each other,
    // so sorting leaves only the check that each index ran exactly once.
    if (c.capacity == 1) {
        EXPECT_EQ(journal.order, expected);
    } else {
        std::sort(journal.order.begin(), journal.order.end());
        EXPECT_EQ(journal.order, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadPoolCapacityTest,
                         ::testing::Values(CapacityCase{1, 25}, CapacityCase{2, 25}, CapacityCase{4, 40}),
                         [](const auto& info) {
                             return rowname::of(info.param.capacity, info.param.actions);
                         });

TEST(ThreadPoolTest, WaitAllOnAnIdlePoolReturns) {
    ipc::ThreadPool pool(1);
    pool.waitAll();
}

TEST(ThreadPoolTest, DestructionDropsPendingAndLetsTheRunningOneFinish) {
    Journal journal;
    Gate release;
    auto pool = std::make_unique<ipc::ThreadPool>(1);
    ASSERT_TRUE(pool->add(new Step(journal, 0, &release)));
    ASSERT_TRUE(pool->add(new Step(journal, 1)));
    ASSERT_TRUE(pool->add(new Step(journal, 2)));
    // Wait until the first action runs, so that the other two are certainly still pending.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(journal.mutex);
            if (!journal.order.empty()) break;
        }
        std::this_thread::yield();
    }
    // The pool's destructor waits for the running step, and that step waits for `release`. Calling
    // reset() on this thread would block before the gate could be opened.
    std::thread destroyer([&] { pool.reset(); });
    journal.destroyed.waitFor(2);  // the pending two, destroyed unrun while the first still runs
    EXPECT_EQ(journal.ran.value(), 0);
    release.open();
    destroyer.join();
    EXPECT_EQ(journal.ran.value(), 1);
    EXPECT_EQ(journal.destroyed.value(), 3);
    EXPECT_EQ(journal.order, std::vector<int>{0});
}

// Runs inside the pool and keeps adding until the pool refuses.
class Flooder : public ipc::Runnable {
  public:
    Flooder(ipc::ThreadPool& pool, Journal& journal, Gate& started)
        : pool_(pool), journal_(journal), started_(started) {}
    void run() override {
        started_.open();
        // Index 0 is not used, and the indices never reach the journal's order as long as no added
        // step runs.
        int index = 1;
        while (pool_.add(new Step(journal_, index))) {
            ++added;
            ++index;
            std::this_thread::yield();
        }
        refused = true;
    }
    int added = 0;
    bool refused = false;

  private:
    ipc::ThreadPool& pool_;
    Journal& journal_;
    Gate& started_;
};

TEST(ThreadPoolTest, AddDuringDestructionIsRefusedAndTheActionDestroyed) {
    Journal journal;
    Gate started;
    auto pool = std::make_unique<ipc::ThreadPool>(1);
    // The flooder is not owned by the pool here, so that its results survive it.
    struct Borrowed : ipc::Runnable {
        // The pool destroys this wrapper, while the flooder it refers to stays on the test's
        // stack.
        explicit Borrowed(Flooder& f) : flooder(f) {}
        void run() override { flooder.run(); }
        Flooder& flooder;
    };
    Flooder flooder(*pool, journal, started);
    ASSERT_TRUE(pool->add(new Borrowed(flooder)));
    // Without this wait the pool could drop the wrapper while it is still pending, and `refused`
    // would stay false.
    started.waitOpen();
    pool.reset();
    EXPECT_TRUE(flooder.refused);
    // The flooder occupies the only slot until add() refuses, so none of its steps gets to run.
    EXPECT_EQ(journal.ran.value(), 0);
    // The refused step is destroyed too: after 5 accepted steps the sixth is refused and the count
    // is 6.
    EXPECT_EQ(journal.destroyed.value(), flooder.added + 1);
}

TEST(ThreadPoolTest, ThrowingActionIsLoggedAndFreesItsSlot) {
    const testlog::Watch watch;
    Journal journal;
    ipc::ThreadPool pool(1);
    ASSERT_TRUE(pool.add(new Failing));
    ASSERT_TRUE(pool.add(new Step(journal, 7)));
    pool.waitAll();
    EXPECT_EQ(journal.order, std::vector<int>{7});
    const std::string log = watch.appended();
    const auto record = log.find("Exception with message 'pool-action-failure' caught");
    ASSERT_NE(record, std::string::npos);
    EXPECT_NE(log.rfind("(ipc::ThreadPool::Job::run)", record), std::string::npos);
}

}  // namespace
