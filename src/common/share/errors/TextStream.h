#pragma once

#include <cstdint>
#include <string>

// Builds the text of log records and error messages with `<<`, as a string-stream would for the
// values the program writes (integers in decimal or, after text::hex, in lower-case hexadecimal;
// doubles as "%g"; pointers as 0x...). It exists so that the executable carries no stream or locale
// machinery: those alone were a third of the downloaded installer.
class TextStream {
  public:
    TextStream& operator<<(const char* text);
    TextStream& operator<<(const std::string& text);
    TextStream& operator<<(char c);
    TextStream& operator<<(bool value) { return *this << static_cast<int>(value); }
    TextStream& operator<<(signed char value) { return *this << static_cast<char>(value); }
    TextStream& operator<<(unsigned char value) { return *this << static_cast<char>(value); }
    TextStream& operator<<(short value) { return signedValue(value, sizeof value); }
    TextStream& operator<<(unsigned short value) { return unsignedValue(value); }
    TextStream& operator<<(int value) { return signedValue(value, sizeof value); }
    TextStream& operator<<(unsigned value) { return unsignedValue(value); }
    TextStream& operator<<(long value) { return signedValue(value, sizeof value); }
    TextStream& operator<<(unsigned long value) { return unsignedValue(value); }
    TextStream& operator<<(long long value) { return signedValue(value, sizeof value); }
    TextStream& operator<<(unsigned long long value) { return unsignedValue(value); }
    TextStream& operator<<(double value);
    TextStream& operator<<(float value) { return *this << static_cast<double>(value); }
    TextStream& operator<<(const void* pointer);
    TextStream& operator<<(TextStream& (*manipulator)(TextStream&)) { return manipulator(*this); }

    const std::string& str() const noexcept { return text_; }
    void setHex(bool hex) noexcept { hex_ = hex; }

  private:
    // Hexadecimal shows a negative number as its two's complement in the type's own width.
    TextStream& signedValue(long long value, std::size_t width);
    TextStream& unsignedValue(unsigned long long value);

    std::string text_;
    bool hex_ = false;
};

namespace text {
// Integers after it are written in hexadecimal, until text::dec.
inline TextStream& hex(TextStream& out) {
    out.setHex(true);
    return out;
}
inline TextStream& dec(TextStream& out) {
    out.setHex(false);
    return out;
}
}  // namespace text
