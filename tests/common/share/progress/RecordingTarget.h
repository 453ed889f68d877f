/*
 * Records progress calls so that a test can check them afterwards: setPosition() appends to a list
 * and done() only raises a counter. One mutex guards both records, while the range is set at
 * construction and read without it.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "progress/Progress.h"

// A progress target that keeps every position it is given; safe from any thread.
class RecordingTarget : public progress::ProgressUpdater {
  public:
    explicit RecordingTarget(std::uint32_t range) : range_(range) {}

    std::uint32_t position() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The latest value given, not the highest; 0 before the first setPosition().
        return positions_.empty() ? 0 : positions_.back();
    }
    std::uint32_t range() const override { return range_; }
    void setPosition(std::uint32_t value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        positions_.push_back(value);
    }
    void done() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++doneCalls_;
    }

    std::vector<std::uint32_t> positions() const {
        std::lock_guard<std::mutex> lock(mutex_);
        // The copy is made under the lock, so later calls can't change what the caller holds.
        return positions_;
    }
    int doneCalls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return doneCalls_;
    }

  private:
    mutable std::mutex mutex_;
    std::uint32_t range_;
    std::vector<std::uint32_t> positions_;
    int doneCalls_ = 0;
};
