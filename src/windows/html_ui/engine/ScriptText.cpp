/*
 * Builds the literal byte by byte; multi-byte UTF-8 characters pass through unchanged, except the
 * two line separators, which are recognised by their three-byte sequences.
 */
#include "ScriptText.h"

#include <cstdio>

namespace ui {

namespace {

void appendUnicodeEscape(std::string& out, unsigned value) {
    // Six characters and the terminator fit, for values up to 0xFFFF.
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "\\u%04X", value);
    out += buffer;
}

}  // namespace

std::string quoteScriptText(const std::string& text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '\'':
                out += "\\'";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            appendUnicodeEscape(out, c);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 end a line, and so a literal, in the older script engines.
            appendUnicodeEscape(out, 0x2000u + static_cast<unsigned char>(text[i + 2]) - 0xA8u + 0x28u);
            // For E2 80 A8 the sum is 0x2000 + 0xA8 - 0xA8 + 0x28 = 0x2028; its two trailing bytes
            // are then skipped.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "'";
    return out;
}

}  // namespace ui
