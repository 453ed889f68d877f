#include "tstrings/tstrings.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "errors/MrxError.h"

namespace tstrings {
namespace {

constexpr std::size_t kFormatStep = 256;

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Both pointers must have at least `length` readable bytes; callers compare sizes first. A length
// of 0 counts as equal, so every text ends with an empty tail.
bool equalRange(const char* left, const char* right, std::size_t length, bool ignoreCase) {
    for (std::size_t i = 0; i < length; ++i) {
        const char a = ignoreCase ? foldAscii(left[i]) : left[i];
        const char b = ignoreCase ? foldAscii(right[i]) : right[i];
        if (a != b) return false;
    }
    return true;
}

}  // namespace

std::string format(const char* format, ...) {
    if (!format) MRX_THROW(std::invalid_argument, "Destination buffer can't be NULL");
    std::string buffer;
    std::size_t size = 0;
    for (;;) {
        size += kFormatStep;
        buffer.resize(size);
        va_list arguments;
        // The list is started anew on each pass because vsnprintf uses it up.
        va_start(arguments, format);
        const int written = std::vsnprintf(&buffer[0], size, format, arguments);
        va_end(arguments);
        if (written < 0) MRX_THROW(std::runtime_error, "Formatting failed for '" << format << "'");
        const auto length = static_cast<std::size_t>(written);
        // `written` leaves out the terminating null, so a length equal to `size` has already lost
        // its last character and needs another pass.
        if (length < size) {
            buffer.resize(length);
            // For a length of 700 this gives 768 - 256 = 512, and the top of the loop adds the
            // step back to reach 768.
            return buffer;
        }
        // Truncated: the next buffer is the first multiple of the step that holds the whole result,
        // the size the step-by-step growth would reach without formatting at every step.
        size = (length + 1 + kFormatStep - 1) / kFormatStep * kFormatStep - kFormatStep;
    }
}

std::string utf8ToAnsi(const std::string& utf8) { return toAnsi(toUtf16(utf8)); }

bool equals(const std::string& left, const std::string& right, bool ignoreCase) {
    return left.size() == right.size() && equalRange(left.data(), right.data(), left.size(), ignoreCase);
}

bool endsWith(const std::string& text, const std::string& tail, bool ignoreCase) {
    // The size test must come first, or the unsigned subtraction below would wrap around.
    return tail.size() <= text.size() &&
           equalRange(text.data() + (text.size() - tail.size()), tail.data(), tail.size(), ignoreCase);
}

std::string toLower(const std::string& text) {
    std::string lower(text);
    for (char& c : lower) c = foldAscii(c);
    return lower;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    // An empty separator would be found at `start` again and again without moving on, so the loop
    // would not end.
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(separator, start)) != std::string::npos;
         start = found + separator.size()) {
        pieces.push_back(text.substr(start, found - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string result;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos;
         start = found + from.size()) {
        result.append(text, start, found - start);
        result += to;
    }
    result.append(text, start, std::string::npos);
    return result;
}

std::string trim(const std::string& text, const std::string& characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return std::string();
    // A character outside the set exists at this point, so `last` is found and is not below
    // `first`.
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string toString(std::int32_t value) { return std::to_string(value); }
std::string toString(std::uint32_t value) { return std::to_string(value); }

}  // namespace tstrings
