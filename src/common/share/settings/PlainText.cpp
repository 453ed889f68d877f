/*
 * Checks and converts text encodings for the rest of the settings code. Both UTF-8 readers take
 * the sequence length from continuationCount(), but they differ in strictness: isPlainText() looks
 * only at the byte structure, while utf8ToUtf16() also checks the decoded code point. The
 * converters throw 200 on malformed input and return no partial result.
 */
#include "settings/PlainText.h"

#include "settings/SettingsCodes.h"

namespace settings_impl {

namespace {

// Number of bytes that must follow `lead`, or -1 when it cannot start a sequence (a continuation
// byte, 0xFE or 0xFF). Leads of five- and six-byte forms are recognised too; utf8ToUtf16() rejects
// those itself.
int continuationCount(unsigned char lead) {
    if (lead < 0x80) return 0;
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    if ((lead & 0xFC) == 0xF8) return 4;
    if ((lead & 0xFE) == 0xFC) return 5;
    return -1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isPlainText(const std::string& text) {
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        const int count = continuationCount(static_cast<unsigned char>(text[at]));
        if (count < 0) return false;
        // Compares with the bytes left after the lead, so the loop below stays inside the text;
        // `at < size` keeps the subtraction from wrapping.
        if (size - at - 1 < static_cast<std::size_t>(count)) return false;
        for (int i = 1; i <= count; ++i) {
            if (!isContinuation(static_cast<unsigned char>(text[at + i]))) return false;
        }
        at += static_cast<std::size_t>(count) + 1;
    }
    return true;
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const int count = continuationCount(lead);
        if (count < 0 || count > 3 || size - at - 1 < static_cast<std::size_t>(count)) {
            throw settings::ExceptionCode<200>();
        }
        // The shifted mask drops the length bits of the lead: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
        char32_t point = count == 0 ? lead : (lead & (0x3F >> count));
        for (int i = 1; i <= count; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if (!isContinuation(next)) throw settings::ExceptionCode<200>();
            point = (point << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length. It refuses overlong forms: C0 80 decodes
        // to 0, which is below 0x80.
        static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[count] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            throw settings::ExceptionCode<200>();
        }
        if (point >= 0x10000) {
            // Beyond 16 bits the value becomes a surrogate pair: 0x1F600 leaves 0xF600, whose
            // upper bits give D83D and lower ten bits DE00.
            point -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(point));
        }
        at += static_cast<std::size_t>(count) + 1;
    }
    return result;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t point = text[at];
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (at + 1 >= text.size() || text[at + 1] < 0xDC00 || text[at + 1] > 0xDFFF) {
                throw settings::ExceptionCode<200>();
            }
            // Reverses the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of `at` then skips the low half, which would otherwise be rejected as
            // unpaired.
            point = 0x10000 + ((point - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            ++at;
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            throw settings::ExceptionCode<200>();
        }
        if (point < 0x80) {
            result.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (point >> 6)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (point >> 12)));
            result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (point >> 18)));
            result.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return result;
}

// Changes only A to Z and works on its own copy. Bytes of multi-byte UTF-8 characters lie outside
// that range and stay intact, so non-ASCII letters still compare by case.
std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace settings_impl
