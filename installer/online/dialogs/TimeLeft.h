#pragma once

// The download dialog's arithmetic, apart from the window so that it can be checked anywhere: where the
// bar stands and which "Estimated time left" text a tick shows for the time since the first progress
// report and the share of bytes received.

#include <cstdint>
#include <functional>
#include <string>

namespace dialogs {

struct TimeLeft {
    // Which string the estimate uses; None while there is nothing sound to estimate from.
    enum class Form { None, Hours, Hour, Minutes, Seconds };
    Form form = Form::None;
    std::int64_t hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// A share of bytes received, limited to 0..100; NaN and negative values count as 0.
double clampPercent(double percent);

// The bar's position in 0..1000 for a share, or -1 while the share is at most 0.1 % (the bar stays).
int barPosition(double percent);

// The estimate for `elapsedSeconds` since the first report and `percent` done. Form None while the
// (clamped) share is at most 0.1 % or the elapsed time is not a finite positive number, so that no
// division by zero and no out-of-range conversion can happen.
TimeLeft estimateTimeLeft(double elapsedSeconds, double percent);

// The text for an estimate, from the string-table entry `loadString` gives for its id (2007 hours,
// 2008 one hour, 2009 minutes, 2010 seconds); "" for Form None. The result is at most 255 bytes.
std::string timeLeftText(const TimeLeft& estimate, const std::function<std::string(int id)>& loadString);

}  // namespace dialogs
