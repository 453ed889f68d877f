// The download dialog's estimate and bar position for the time since the first report and the share
// received, with the English texts of the four strings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "online/dialogs/TimeLeft.h"
#include "RowName.h"

namespace {

std::string englishText(int id) {
    switch (id) {
        case 2007:
            return "Estimated time left: %d hours %d min %.0f sec";
        case 2008:
            return "Estimated time left: %d hour %d min %.0f sec";
        case 2009:
            return "Estimated time left: %d min %.0f sec";
        case 2010:
            return "Estimated time left: %.0f sec";
        default:
            return "unexpected id " + std::to_string(id);
    }
}

struct Tick {
    double elapsed;
    double percent;
    int bar;
    std::string text;
};

class EstimateTable : public ::testing::TestWithParam<Tick> {};

TEST_P(EstimateTable, BarAndText) {
    const Tick& tick = GetParam();
    EXPECT_EQ(dialogs::barPosition(tick.percent), tick.bar);
    EXPECT_EQ(dialogs::timeLeftText(dialogs::estimateTimeLeft(tick.elapsed, tick.percent), englishText),
              tick.text);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Ticks, EstimateTable,
    ::testing::Values(
        // The first ticks: nothing received yet, or 0 / 0 from a report before any bytes counted.
        Tick{0.0, 0.0, -1, ""}, Tick{0.0, kNaN, -1, ""}, Tick{1.5, 0.0, -1, ""}, Tick{2.5, 0.1, -1, ""},
        Tick{kNaN, 50.0, 500, ""}, Tick{kInfinity, 50.0, 500, ""}, Tick{0.0, 50.0, 500, ""},
        // Just above the threshold the bar moves and an estimate shows.
        Tick{3.0, 0.2, 2, "Estimated time left: 24 min 57 sec"},
        Tick{10.0, 25.0, 250, "Estimated time left: 30 sec"},
        Tick{3700.0, 1.0, 10, "Estimated time left: 101 hours 45 min 0 sec"},
        Tick{3600.0, 50.0, 500, "Estimated time left: 1 hour 0 min 0 sec"},
        Tick{90.0, 50.0, 500, "Estimated time left: 1 min 30 sec"},
        Tick{59.9, 50.0, 500, "Estimated time left: 59 sec"},
        Tick{12.0, 33.3, 333, "Estimated time left: 24 sec"},
        // Done, and a share above 100 (more bytes than announced) held at 100.
        Tick{20.0, 100.0, 1000, "Estimated time left: 0 sec"},
        Tick{20.0, 250.0, 1000, "Estimated time left: 0 sec"}, Tick{20.0, -5.0, -1, ""}),
    [](const auto& info) { return rowname::of(info.param.elapsed, info.param.percent); });

TEST(Estimate, LongestPossibleWaitStaysInRange) {
    // The stopwatch's 32-bit milliseconds at most, just over the threshold.
    const auto estimate = dialogs::estimateTimeLeft(4294967.295, 0.1000001);
    EXPECT_EQ(estimate.form, dialogs::TimeLeft::Form::Hours);
    EXPECT_GT(estimate.hours, 1000000);
    EXPECT_LT(estimate.minutes, 60);
    EXPECT_LT(estimate.seconds, 60);
}

TEST(Estimate, TextIsBoundedWhateverTheFormat) {
    const std::string longText(1000, 'x');
    const auto text =
        dialogs::timeLeftText(dialogs::estimateTimeLeft(10.0, 25.0), [&](int) { return longText + " %.0f"; });
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text, longText.substr(0, 255));
}

}  // namespace
