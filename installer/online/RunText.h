#pragma once

// Text helpers of the run sequence.

#include <cstddef>
#include <string>

namespace online {

// Puts `argument` in place of the first "%s" (and "%%" becomes "%"). Resource texts are not handed
// to printf, so a translation with a stray specifier cannot read beyond its arguments.
std::string substitute(const std::string& format, const std::string& argument);

// At most `limit` characters of `text`.
std::string truncated(const std::string& text, std::size_t limit);

// True for the auto-update launch methods "qau" and "qau-m", in any case.
bool isAutoUpdateMethod(const std::string& installMethod);

// The program path from a command line: its first argument, quoted or not.
std::string firstArgument(const std::wstring& commandLine);

}  // namespace online
