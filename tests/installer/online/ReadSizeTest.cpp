#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "online/downloader/ReadSize.h"

namespace {

using std::chrono::milliseconds;

struct Read {
    // The part of the size asked for that came (1: all of it), how long it took, the size asked next.
    double part;
    milliseconds took;
    std::size_t expectedNext;
};

struct Case {
    const char* name;
    std::size_t largest;
    std::vector<Read> reads;
};

constexpr std::size_t KiB = 1024;

}  // namespace

TEST(ReadSize, GrowsWhileReadsAreQuickAndShrinksOnASlowOne) {
    const std::vector<Case> cases = {
        {"a fast transfer reaches the largest reads and stays there",
         ReadSize::kLargest,
         {{1, milliseconds(2), 128 * KiB},
          {1, milliseconds(3), 256 * KiB},
          {1, milliseconds(5), 512 * KiB},
          {1, milliseconds(9), 1024 * KiB},
          {1, milliseconds(10), 1024 * KiB}}},
        {"a slow transfer keeps the smallest reads",
         ReadSize::kLargest,
         {{1, milliseconds(300), 64 * KiB}, {1, milliseconds(65000), 64 * KiB}}},
        {"a read between quick and slow keeps its size",
         ReadSize::kLargest,
         {{1, milliseconds(2), 128 * KiB}, {1, milliseconds(100), 128 * KiB}}},
        {"a short read (the answer's end) does not grow the size",
         ReadSize::kLargest,
         {{0.5, milliseconds(1), 64 * KiB}}},
        {"a slow read halves a large size, down to the smallest",
         ReadSize::kLargest,
         {{1, milliseconds(1), 128 * KiB},
          {1, milliseconds(1), 256 * KiB},
          {1, milliseconds(201), 128 * KiB},
          {0.25, milliseconds(5000), 64 * KiB},
          {1, milliseconds(5000), 64 * KiB}}},
        {"a lower bound on the largest read holds",
         256 * KiB,
         {{1, milliseconds(1), 128 * KiB}, {1, milliseconds(1), 256 * KiB}, {1, milliseconds(1), 256 * KiB}}},
        {"a bound below the smallest read is the smallest", 1, {{1, milliseconds(1), 64 * KiB}}},
    };
    for (const Case& c : cases) {
        ReadSize size(c.largest);
        EXPECT_EQ(size.next(), ReadSize::kSmallest) << c.name;
        for (const Read& read : c.reads) {
            size.took(static_cast<std::size_t>(static_cast<double>(size.next()) * read.part), read.took);
            EXPECT_EQ(size.next(), read.expectedNext) << c.name << " after " << read.took.count() << " ms";
        }
    }
}
