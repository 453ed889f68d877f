#pragma once

#include <string>

namespace ui {

// A UTF-8 text as a single-quoted script string literal: backslash, single quote, line feed and
// carriage return as backslash escapes, other control characters, U+2028 and U+2029 as \uXXXX, so
// that no text can end the literal or the statement around it. The one escaper for every text
// argument of a page function.
std::string quoteScriptText(const std::string& text);

}  // namespace ui
