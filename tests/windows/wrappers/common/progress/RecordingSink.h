#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "progress/ProgressSink.h"

// A progress screen that keeps every percentage shown; `onProgress` (optional) runs on each call.
class RecordingSink : public ProgressSink {
  public:
    void setProgress(double percent) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            percents_.push_back(percent);
        }
        // Runs after the lock is released, so the callback may itself call percents() or last()
        // without a deadlock.
        if (onProgress) onProgress(percent);
    }
    std::vector<double> percents() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return percents_;
    }
    double last() const {
        std::lock_guard<std::mutex> lock(mutex_);
        // -1.0 means that nothing was shown yet.
        return percents_.empty() ? -1.0 : percents_.back();
    }

    std::function<void(double)> onProgress;

  private:
    mutable std::mutex mutex_;
    std::vector<double> percents_;
};
