/*
 * Tests the order of wake-ups, notification without waiters, and timeouts of ipc::Conditional,
 * which also serves as the mutex its waiters lock. FifoFixture starts threads that queue one after
 * another and record the order in which they leave wait(). Its shared fields are read and written
 * under that lock while the threads run.
 */
#include "ipc/Conditional.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "errors/MrxError.h"
#include "ipc/Error.h"

namespace {

// Waiters queue in a known order: each one marks itself while holding the lock, and the lock is only
// given up inside wait(), after its record joined the list.
class FifoFixture {
  public:
    // The count may be at most 16, the fixed size of released_.
    explicit FifoFixture(int count) : count_(count) {}

    void startWaiters() {
        for (int i = 0; i < count_; ++i) {
            threads_.emplace_back([this, i] {
                ipc::Mutex::Lock lock(conditional_);
                ++queued_;
                while (!released_[i]) conditional_.wait(lock);
                order_.push_back(i);
            });
            // The next thread starts only once this one has given up the lock inside wait(), so
            // thread i holds place i in the queue.
            waitUntil([&] { return queued_ == i + 1; });
        }
    }

    // Polls until the condition holds, with no time limit. The yield happens outside the lock so
    // that the other threads can take it.
    template <class Predicate>
    void waitUntil(Predicate done) {
        for (;;) {
            {
                ipc::Mutex::Lock lock(conditional_);
                if (done()) return;
            }
            std::this_thread::yield();
        }
    }

    void joinAll() {
        for (auto& thread : threads_) thread.join();
    }

    ipc::Conditional conditional_;
    int count_;
    int queued_ = 0;
    std::vector<bool> released_ = std::vector<bool>(16, false);
    std::vector<int> order_;
    std::vector<std::thread> threads_;
};

TEST(ConditionalTest, NotifyOneWakesTheLongestWaiterFirst) {
    FifoFixture fixture(5);
    fixture.startWaiters();
    for (int woken = 1; woken <= 5; ++woken) {
        {
            ipc::Mutex::Lock lock(fixture.conditional_);
            // Every flag is set, so any thread that wakes may leave. The order then comes from
            // notify() alone.
            for (int i = 0; i < 5; ++i) fixture.released_[i] = true;
            fixture.conditional_.notify(false);
        }
        // Without this wait two woken threads could race for the lock and swap places in order_.
        fixture.waitUntil([&] { return static_cast<int>(fixture.order_.size()) == woken; });
    }
    fixture.joinAll();
    EXPECT_EQ(fixture.order_, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ConditionalTest, NotifyAllWakesEveryWaiter) {
    FifoFixture fixture(4);
    fixture.startWaiters();
    {
        ipc::Mutex::Lock lock(fixture.conditional_);
        for (int i = 0; i < 4; ++i) fixture.released_[i] = true;
        fixture.conditional_.notify(true);
    }
    fixture.joinAll();
    // Only the number is checked, as the woken threads may retake the lock in any order.
    EXPECT_EQ(fixture.order_.size(), 4u);
}

TEST(ConditionalTest, NotifyWithoutWaitersDoesNothing) {
    ipc::Conditional conditional;
    conditional.notify(false);
    conditional.notify(true);
    ipc::Mutex::Lock lock(conditional);
    EXPECT_EQ(lock.state(), ipc::Mutex::kLockHeld);
}

TEST(ConditionalTest, ExpiredWaitThrowsAndHoldsTheLockAgain) {
    ipc::Conditional conditional;
    ipc::Mutex::Lock lock(conditional);
    try {
        conditional.wait(lock, 10);
        FAIL() << "wait returned without a notification";
    } catch (const MrxError<ipc::TimeoutExpiredError>& error) {
        EXPECT_NE(std::string(error.what()).find("ipc error"), std::string::npos) << error.what();
    }
    // Held again: an Unlock of it is only allowed for the innermost held lock.
    { ipc::Mutex::Unlock unlock(lock); }
    EXPECT_EQ(lock.state(), ipc::Mutex::kLockHeld);
}

}  // namespace
