/*
 * Checks that a timer keeps calling its runnable, and that no call begins once stop() or the
 * destructor has returned. Ticks is declared before the timer in each test, so it outlives the
 * thread calling it.
 */
#include "ipc/Timer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "TestSync.h"
#include "ipc/HighResolutionTimer.h"

namespace {

class Ticks : public ipc::Timer::Runnable {
  public:
    void run(ipc::Timer& timer) override {
        // Tested on entry, so only a call that begins after the flag was set counts as late.
        if (stopReturned.load()) lateCalls.fetch_add(1);
        seenTimer = &timer;
        calls.increment();
    }
    Counter calls;
    std::atomic<bool> stopReturned{false};
    std::atomic<int> lateCalls{0};
    std::atomic<ipc::Timer*> seenTimer{nullptr};
};

TEST(TimerTest, CallsRepeatedlyUntilStopAndNeverAfter) {
    Ticks ticks;
    ipc::Timer timer(ticks, 1);
    ticks.calls.waitFor(3);
    timer.stop();
    // Set after stop() has returned; setting it earlier would count calls that stop() may still
    // wait for.
    ticks.stopReturned = true;
    const int callsAtStop = ticks.calls.value();
    timer.stop();  // a second stop returns at once
    EXPECT_EQ(ticks.calls.value(), callsAtStop);
    EXPECT_EQ(ticks.lateCalls.load(), 0);
    EXPECT_EQ(ticks.seenTimer.load(), &timer);
}

TEST(TimerTest, StopRightAfterConstructionReturns) {
    Ticks ticks;
    ipc::Timer timer(ticks, 50);
    timer.stop();
    ticks.stopReturned = true;
    EXPECT_EQ(ticks.lateCalls.load(), 0);
}

TEST(TimerTest, DestructionStopsARunningTimer) {
    Ticks ticks;
    {
        ipc::Timer timer(ticks, 1);
        ticks.calls.waitFor(2);
    }
    ticks.stopReturned = true;
    EXPECT_EQ(ticks.lateCalls.load(), 0);
}

TEST(HighResolutionTimerTest, ElapsedNeverGoesBackAndAdvances) {
    ipc::HighResolutionTimer timer;
    std::uint64_t last = timer.elapsed();
    // The first readings may be 0, so the loop runs until the clock has visibly advanced.
    while (last == 0) {
        const std::uint64_t now = timer.elapsed();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_GE(timer.elapsed(), last);
}

}  // namespace
