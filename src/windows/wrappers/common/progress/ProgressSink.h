#pragma once

// Where the progress controller shows its bar: the progress screen, or whatever stands for it.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // `percent` from 0 to 100. Called from the progress worker and the operation timer, one call at a
    // time; an implementation that shows it on another thread marshals it there itself.
    virtual void setProgress(double percent) = 0;
};
