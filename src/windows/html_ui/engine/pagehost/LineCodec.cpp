#include "LineCodec.h"

namespace ui::pagehost {

std::string encodeLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        for (const char c : fields[i]) {
            switch (c) {
                case '\\':
                    line += "\\\\";
                    break;
                case '\t':
                    line += "\\t";
                    break;
                case '\n':
                    line += "\\n";
                    break;
                case '\r':
                    line += "\\r";
                    break;
                default:
                    line += c;
                    break;
            }
        }
    }
    line += '\n';
    return line;
}

std::vector<std::string> decodeLine(const std::string& line) {
    // Starting with one empty field means the result is never empty, even for an empty line.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            // Also takes a backslash that ends the line: with nothing after it to escape, it is
            // kept.
            fields.back() += c;
        }
    }
    return fields;
}

std::string toBase64(const void* data, std::size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Bytes past the end count as zero: the single byte 0x4D gives 0x4D0000, whose first
        // digits are 19 and 16, so the result is "TQ==".
        const unsigned value =
            (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) | (i + 2 < size ? bytes[i + 2] : 0);
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(value >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[value & 63] : '=';
    }
    return out;
}

}  // namespace ui::pagehost
