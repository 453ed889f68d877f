#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "errors/TextStream.h"

namespace {

// Each case writes the same values to the text stream and to a string-stream, which log records and
// error messages were built with before: the text must not change.
struct Case {
    const char* name;
    std::function<void(TextStream&)> ours;
    std::function<void(std::ostringstream&)> reference;
};

#define BOTH(values) [](TextStream& out) { out << values; }, [](std::ostringstream& out) { out << values; }

TEST(TextStream, WritesAsAStringStream) {
    const int* const somewhere = reinterpret_cast<const int*>(0x1234abcd);
    static const std::vector<Case> cases = {
        {"text and characters", BOTH("a" << std::string("bc") << 'd')},
        {"signed", BOTH(-7 << ' ' << INT_MIN << ' ' << LLONG_MIN << ' ' << static_cast<short>(-3))},
        {"unsigned", BOTH(4294967295U << ' ' << ULLONG_MAX << ' ' << 0UL)},
        {"bool", BOTH(true << false)},
        {"byte-sized are characters", BOTH(static_cast<signed char>('x') << static_cast<unsigned char>('y'))},
        {"double",
         BOTH(3.14159265 << ' ' << 1e20 << ' ' << 0.5 << ' ' << 50.0 << ' ' << -0.25 << ' ' << 1e-5)},
    };
    for (const Case& c : cases) {
        TextStream ours;
        std::ostringstream reference;
        c.ours(ours);
        c.reference(reference);
        EXPECT_EQ(ours.str(), reference.str()) << c.name;
    }
    TextStream ours;
    std::ostringstream reference;
    ours << static_cast<const void*>(somewhere) << ' ' << static_cast<const void*>(nullptr);
    reference << static_cast<const void*>(somewhere) << ' ' << static_cast<const void*>(nullptr);
    EXPECT_EQ(ours.str(), reference.str());
}

TEST(TextStream, HexadecimalLastsUntilDecimal) {
    // Negative numbers in their own type's width, as HRESULTs and flags are logged.
    TextStream ours;
    ours << text::hex << -1 << ' ' << static_cast<short>(-1) << ' ' << static_cast<int>(0x80004005U) << ' '
         << 255U << text::dec << ' ' << 255;
    std::ostringstream reference;
    reference << std::hex << -1 << ' ' << static_cast<short>(-1) << ' ' << static_cast<int>(0x80004005U)
              << ' ' << 255U << std::dec << ' ' << 255;
    EXPECT_EQ(ours.str(), reference.str());
    EXPECT_EQ(ours.str(), "ffffffff ffff 80004005 ff 255");
}

}  // namespace
