#include "TimeLeft.h"

#include <cmath>
#include <cstdio>

namespace dialogs {

namespace {

constexpr double kMinimumPercent = 0.1;
constexpr int kBarRange = 1000;
constexpr std::size_t kTextCapacity = 256;
// Shares and times come from divisions; a result a rounding error above or below a whole number
// (2.0000000000000004 for 0.2 %) counts as that number, so that x87 and SSE arithmetic agree.
constexpr double kTolerance = 1e-6;

// The string-table ids of the four estimate texts.
constexpr int kHoursText = 2007;
constexpr int kHourText = 2008;
constexpr int kMinutesText = 2009;
constexpr int kSecondsText = 2010;

}  // namespace

double clampPercent(double percent) {
    if (!(percent > 0.0)) return 0.0;  // NaN included
    return percent > 100.0 ? 100.0 : percent;
}

int barPosition(double percent) {
    const double share = clampPercent(percent);
    if (share <= kMinimumPercent) return -1;
    const double position = std::ceil(share / 100.0 * kBarRange - kTolerance);
    return position > kBarRange ? kBarRange : static_cast<int>(position);
}

TimeLeft estimateTimeLeft(double elapsedSeconds, double percent) {
    TimeLeft estimate;
    const double share = clampPercent(percent);
    if (share <= kMinimumPercent || !std::isfinite(elapsedSeconds) || elapsedSeconds <= 0.0) return estimate;
    // At most 4.3e6 s of elapsed time (32-bit milliseconds) over 0.1 %: well inside 64 bits.
    const double left = std::floor(elapsedSeconds / share * (100.0 - share) + kTolerance);
    const auto secondsLeft = left < 9.0e15 ? static_cast<std::int64_t>(left) : std::int64_t{9000000000000000};
    estimate.seconds = static_cast<int>(secondsLeft % 60);
    estimate.minutes = static_cast<int>((secondsLeft / 60) % 60);
    estimate.hours = secondsLeft / 3600;
    if (estimate.hours > 0) {
        estimate.form = estimate.hours == 1 ? TimeLeft::Form::Hour : TimeLeft::Form::Hours;
    } else if (estimate.minutes > 0) {
        estimate.form = TimeLeft::Form::Minutes;
    } else {
        estimate.form = TimeLeft::Form::Seconds;
    }
    return estimate;
}

std::string timeLeftText(const TimeLeft& estimate, const std::function<std::string(int id)>& loadString) {
    char text[kTextCapacity] = {};
    const double seconds = estimate.seconds;
    const int hours = estimate.hours > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(estimate.hours);
    int written = 0;
    // The formats come from the executable's own string tables, whose translations keep the English
    // specifiers in order; snprintf bounds the result whatever the text's length.
    switch (estimate.form) {
        case TimeLeft::Form::None:
            return std::string();
        case TimeLeft::Form::Hours:
        case TimeLeft::Form::Hour: {
            const std::string format =
                loadString(estimate.form == TimeLeft::Form::Hour ? kHourText : kHoursText);
            written = std::snprintf(text, sizeof(text), format.c_str(), hours, estimate.minutes, seconds);
            break;
        }
        case TimeLeft::Form::Minutes: {
            const std::string format = loadString(kMinutesText);
            written = std::snprintf(text, sizeof(text), format.c_str(), estimate.minutes, seconds);
            break;
        }
        case TimeLeft::Form::Seconds: {
            const std::string format = loadString(kSecondsText);
            written = std::snprintf(text, sizeof(text), format.c_str(), seconds);
            break;
        }
    }
    return written < 0 ? std::string() : std::string(text);
}

}  // namespace dialogs
