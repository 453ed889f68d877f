#include <gtest/gtest.h>

#include "http/ContentRange.h"

namespace {

TEST(ContentRange, LengthIsADecimalThatFits) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    for (const Case& c : {Case{"0", 0}, Case{"007", 7}, Case{"2147483648", 2147483648LL},
                          Case{"999999999999999999", 999999999999999999LL}, Case{"1000000000000000000", -1},
                          Case{"", -1}, Case{"-1", -1}, Case{"+1", -1}, Case{" 1", -1}, Case{"1 ", -1},
                          Case{"0x10", -1}, Case{"1e3", -1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(http::parseLength(c.text), c.value);
    }
}

TEST(ContentRange, OnlyAWellFormedRangeInsideTheFileIsAccepted) {
    struct Case {
        const char* text;
        bool accepted;
        std::int64_t first, last, complete;  // as written afterwards; 99 where left as they were
    };
    for (const Case& c : {
             Case{"bytes 150000-199999/200000", true, 150000, 199999, 200000},
             Case{"bytes 0-0/1", true, 0, 0, 1},
             Case{"bytes 5-9/*", true, 5, 9, -1},
             Case{"bytes 0-4294967296/4294967297", true, 0, 4294967296LL, 4294967297LL},
             // Refused, but the numbers read so far are kept: a range that moved is told by them.
             Case{"bytes 5-3/10", false, 5, 3, 10},
             Case{"bytes 0-10/10", false, 0, 10, 10},
             Case{"bytes 0-x/10", false, 0, -1, 10},
             Case{"bytes -5/10", false, -1, 5, 10},
             Case{"bytes 0-1/", false, 0, 1, -1},
             Case{"bytes 1-2-3/9", false, 1, -1, 9},
             // Refused before any number is read.
             Case{"bytes 0-1", false, 99, 99, 99},
             Case{"bytes 5/7-9", false, 99, 99, 99},
             Case{"Bytes 0-1/2", false, 99, 99, 99},
             Case{"items 0-1/2", false, 99, 99, 99},
             Case{"", false, 99, 99, 99},
         }) {
        SCOPED_TRACE(c.text);
        std::int64_t first = 99, last = 99, complete = 99;
        EXPECT_EQ(http::parseContentRange(c.text, first, last, complete), c.accepted);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(complete, c.complete);
    }
}

}  // namespace
