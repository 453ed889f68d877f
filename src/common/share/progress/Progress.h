#pragma once

#include <cstdint>

namespace progress {

// Something whose advance can be read as a position within a range.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual std::uint32_t position() const = 0;
    virtual std::uint32_t range() const = 0;
};

// A progress that can be driven. Implementations say from which threads they may be called.
class ProgressUpdater : public Progress {
  public:
    // Moves one step on.
    void increment() { setPosition(position() + 1); }
    virtual void setPosition(std::uint32_t value) = 0;
    // The whole range has been covered.
    virtual void done() = 0;
};

}  // namespace progress
