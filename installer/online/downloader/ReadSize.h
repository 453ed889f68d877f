#pragma once

// How much one read of a transfer asks for. This system's WinINet returns from a read only once the
// buffer is full or the answer has ended, so the size asked for is also how often the progress moves
// and how much a stall holds back: small reads keep a slow transfer's bar moving, and large ones carry
// a fast transfer at the platform's pace (64 KiB reads cost a fast loopback transfer a fifth of its
// speed against 1 MiB). The size doubles while reads come back quickly and halves once one is slow.
// Includes no Windows header: the times are given by the caller.

#include <chrono>
#include <cstddef>

class ReadSize {
  public:
    static constexpr std::size_t kSmallest = 64 * 1024;
    static constexpr std::size_t kLargest = 1024 * 1024;
    // A full read quicker than this asks for twice as much next time.
    static constexpr std::chrono::milliseconds kQuick{25};
    // A read slower than this asks for half as much next time.
    static constexpr std::chrono::milliseconds kSlow{200};

    // `largest`: at least kSmallest, at most kLargest.
    explicit ReadSize(std::size_t largest = kLargest) noexcept
        : largest_(largest < kSmallest  ? kSmallest
                   : largest > kLargest ? kLargest
                                        : largest) {}

    std::size_t next() const noexcept { return size_; }

    // The last read asked for next() bytes, got `got` of them and took `took`.
    void took(std::size_t got, std::chrono::steady_clock::duration took) noexcept {
        if (took > kSlow) {
            if (size_ > kSmallest) size_ /= 2;
        } else if (got == size_ && took < kQuick && size_ < largest_) {
            size_ *= 2;
        }
    }

  private:
    std::size_t largest_;
    std::size_t size_ = kSmallest;
};
