#pragma once

#include <string>

namespace settings_impl {

// True when `text` is a sequence of UTF-8 shaped byte groups: a lead byte of 0xxxxxxx, 110xxxxx ...
// 1111110x followed by as many 10xxxxxx bytes as it announces. Nothing else is checked (no overlong or
// surrogate rules). A sequence cut short by the end of the text is refused.
bool isPlainText(const std::string& text);

// Strict conversions (overlong forms, surrogates in UTF-8 and unpaired surrogates in UTF-16 are
// refused). They throw settings::Exception 200 on failure.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);

// ASCII-only lower-casing, byte by byte.
std::string asciiLower(std::string text);

}  // namespace settings_impl
