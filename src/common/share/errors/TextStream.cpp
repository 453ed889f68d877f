#include "errors/TextStream.h"

#include <cstdio>

TextStream& TextStream::operator<<(const char* text) {
    text_ += text;
    return *this;
}

TextStream& TextStream::operator<<(const std::string& text) {
    text_ += text;
    return *this;
}

TextStream& TextStream::operator<<(char c) {
    text_ += c;
    return *this;
}

TextStream& TextStream::signedValue(long long value, std::size_t width) {
    if (!hex_) {
        text_ += std::to_string(value);
        return *this;
    }
    unsigned long long bits = static_cast<unsigned long long>(value);
    if (width < sizeof bits) bits &= (1ULL << (width * 8)) - 1;
    return unsignedValue(bits);
}

TextStream& TextStream::unsignedValue(unsigned long long value) {
    if (!hex_) {
        text_ += std::to_string(value);
        return *this;
    }
    char digits[2 * sizeof value + 1];
    std::snprintf(digits, sizeof digits, "%llx", value);
    text_ += digits;
    return *this;
}

TextStream& TextStream::operator<<(double value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%g", value);
    text_ += digits;
    return *this;
}

TextStream& TextStream::operator<<(const void* pointer) {
    // The base is shown for all but zero.
    if (pointer == nullptr) return *this << '0';
    char digits[2 * sizeof(std::uintptr_t) + 3];
    std::snprintf(digits, sizeof digits, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    text_ += digits;
    return *this;
}
