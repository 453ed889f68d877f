/*
 * Tests ipc::Mutex with its scoped Lock and Unlock: taking it again on the same thread, shutting
 * out other threads, letting go for a while, and a mutex destroyed before its lock. The death
 * tests pin two rules: locks end in reverse order of their creation, and on the thread that made
 * them.
 */
#include "ipc/Mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestSync.h"
#include "ipc/Thread.h"

namespace {

TEST(MutexTest, SameThreadTakesItTwice) {
    ipc::Mutex mutex;
    ipc::Mutex::Lock outer(mutex);
    {
        ipc::Mutex::Lock inner(mutex);
        EXPECT_EQ(inner.state(), ipc::Mutex::kLockHeld);
    }
    EXPECT_EQ(outer.state(), ipc::Mutex::kLockHeld);
}

TEST(MutexTest, ExcludesOtherThreads) {
    ipc::Mutex mutex;
    long shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ipc::Mutex::Lock lock(mutex);
                ipc::Mutex::Lock again(mutex);
                // Reading and writing in two steps makes a lost update likely to show if exclusion
                // fails. Four threads with 2000 rounds each must give 8000.
                const long seen = shared;
                shared = seen + 1;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared, 8000);
}

TEST(MutexTest, UnlockLetsAnotherThreadInAndTakesItBack) {
    ipc::Mutex mutex;
    Gate entered;
    bool otherRan = false;
    ipc::Mutex::Lock lock(mutex);
    std::thread other;
    {
        ipc::Mutex::Unlock unlock(lock);
        other = std::thread([&] {
            ipc::Mutex::Lock theirs(mutex);
            otherRan = true;
            entered.open();
        });
        // Waits while the lock is given up; otherwise the other thread could not enter and the
        // gate would stay closed. The end of the scope takes the lock back.
        entered.waitOpen();
    }
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(lock.state(), ipc::Mutex::kLockHeld);
    other.join();
}

TEST(MutexTest, DestroyedWhileHeldLeavesTheLockValid) {
    auto* mutex = new ipc::Mutex;
    ipc::Mutex::Lock lock(*mutex);
    delete mutex;
    // The lock outlives its mutex and must notice, so it reports kMutexGone where it would
    // otherwise report kLockHeld.
    EXPECT_EQ(lock.state(), ipc::Mutex::kMutexGone);
    // The lock's end releases and closes the system mutex; a sanitizer or a crash would show a fault.
}

using MutexDeathTest = ::testing::Test;

TEST_F(MutexDeathTest, OuterLockReleasedBeforeInnerStopsTheProcess) {
    // This style runs the death test in a fresh process, which keeps threads of this one from
    // disturbing it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ipc::Mutex mutex;
            auto* outer = new ipc::Mutex::Lock(mutex);
            auto* inner = new ipc::Mutex::Lock(mutex);
            delete outer;
            delete inner;
        },
        "Assertion failed: mutex_.state_ == &state_");
}

TEST_F(MutexDeathTest, LockEndedOnAnotherThreadStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression, so the parentheses of the call are escaped.
    EXPECT_DEATH(
        {
            ipc::Mutex mutex;
            auto* lock = new ipc::Mutex::Lock(mutex);
            std::thread([lock] { delete lock; }).join();
        },
        "Assertion failed: platform::currentThreadId\\(\\) == owner_");
}

}  // namespace
