/*
 * Gives tests blocking waits in place of sleeps, and the text of the process log. The waits test
 * the guarded state itself, so a change made before the wait began is not missed.
 */
#pragma once

// Test-side synchronisation on the standard library, independent of the classes under test.

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "log/Logger.h"

class Gate {
  public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Nothing sets open_ back to false, so later waiters pass at once.
        changed_.wait(lock, [&] { return open_; });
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
        // At least, not exactly: a waiter for 3 that wakes when the value is already 5 still
        // returns.
        changed_.wait(lock, [&] { return value_ >= target; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int value_ = 0;
};

// A log that cannot be opened gives an empty string.
inline std::string readProcessLog() {
    std::string path = Logger::instance().path();
#ifndef _WIN32
    for (auto& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
