#pragma once

// Names for the rows of parametrised tests, so that a failure reads ".../IntegerText/0x1F" rather
// than ".../3": the given values' letters and digits, a run of anything else as one "_", the values
// joined by "_". A value with no letter or digit at all (a lone separator, a control character) is
// spelled by its bytes in hexadecimal, so that such rows stay apart. gtest refuses a suite whose
// rows end up with the same name, which a table must then tell apart by another value or spell with
// exact().

#include <cstdio>
#include <string>
#include <type_traits>

namespace rowname {

inline std::string text(const std::string& value) {
    std::string name;
    bool gap = false;
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (alnum) {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (!name.empty()) return name.size() > 48 ? name.substr(0, 48) : name;
    if (value.empty()) return "empty";
    std::string hex = "x";
    for (const char c : value) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += digits;
    }
    return hex;
}

// A value whose rows differ only in their punctuation or blanks: every character that is not a letter
// or digit is spelled "x" and its byte in hexadecimal ("-010" is "x2d010").
struct Exact {
    std::string value;
};
inline Exact exact(const char* value) { return Exact{value ? value : ""}; }
inline Exact exact(const std::string& value) { return Exact{value}; }

inline std::string part(const Exact& exact) {
    if (exact.value.empty()) return "empty";
    std::string name;
    for (const char c : exact.value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            name += c;
        } else {
            char digits[4];
            std::snprintf(digits, sizeof(digits), "x%02x", static_cast<unsigned>(u));
            name += digits;
        }
    }
    return name;
}
inline std::string part(const char* value) { return text(value ? value : ""); }
inline std::string part(const std::string& value) { return text(value); }
template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
std::string part(Number value) {
    if constexpr (std::is_same_v<Number, bool>) {
        return value ? "true" : "false";
    } else {
        const std::string digits = std::to_string(value);
        return digits[0] == '-' ? "minus" + text(digits) : text(digits);
    }
}

template <class First, class... Rest>
std::string of(const First& first, const Rest&... rest) {
    std::string name = part(first);
    ((name += "_" + part(rest)), ...);
    return name;
}

}  // namespace rowname
