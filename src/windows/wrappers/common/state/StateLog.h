#pragma once

#include <cstdarg>
#include <cstdio>

#include "log/Logger.h"

namespace state {

// logit with a printf-style text, for the records whose wording other tools know.
inline void logf(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    logit(text);
}

}  // namespace state
