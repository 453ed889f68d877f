#pragma once

// The bench programs' one clock: seconds from an arbitrary origin, by the performance counter, so that
// every side of a bench is timed alike.
#include <windows.h>

namespace bench {

inline double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace bench
