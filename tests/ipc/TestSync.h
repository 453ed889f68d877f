#pragma once

// Test-side synchronisation on the standard library, independent of the classes under test. Every
// wait has a bound: a fault in the class under test stops the program at once with a message rather
// than hanging it until the ctest timeout (the test cannot go on while a thread it started still
// waits on its objects).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "LogText.h"

namespace testsync {

constexpr std::chrono::seconds kWaitBound{10};

[[noreturn]] inline void timedOut(const char* what) {
    std::fprintf(stderr, "%s: still waiting after %lld s; stopping\n", what,
                 static_cast<long long>(kWaitBound.count()));
    std::abort();
}

}  // namespace testsync

class Gate {
  public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, testsync::kWaitBound, [&] { return open_; }))
            testsync::timedOut("Gate::waitOpen");
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class Counter {
  public:
    void increment() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++value_;
        changed_.notify_all();
    }
    int value() {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void waitFor(int target) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, testsync::kWaitBound, [&] { return value_ >= target; }))
            testsync::timedOut("Counter::waitFor");
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int value_ = 0;
};
