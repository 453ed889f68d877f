/*
 * Reads dotted decimal numbers from the start of a text and holds the exceptions for texts that do
 * not fit. The parser splits at the dots and converts pieces until one fails, reporting the
 * leftover length instead of throwing. The record template's init judges that length and the
 * count, and calls the two throwing functions at the end.
 */
#include "version/Version.h"

#include <limits>
#include <vector>

namespace VersionDetails {

bool tryParseComponent(const std::string& piece, std::int32_t& value) noexcept {
    // Only plain decimal digits: no sign, no blanks, no base prefix.
    if (piece.empty()) {
        return false;
    }
    std::int64_t number = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
        // Checking after each digit keeps the 64-bit number from overflowing, however long the
        // piece is.
        if (number > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

std::int32_t parseComponent(const std::string& piece) {
    std::int32_t value = 0;
    if (!tryParseComponent(piece, value)) {
        MRX_THROW(std::runtime_error, "Failed to recognize version component in [" << piece << "]");
    }
    return value;
}

std::size_t Parser::parse(const std::string& text, std::size_t& count, std::int32_t* destination) {
    if (count == 0) {
        MRX_THROW(std::length_error, "Destination buffer can't be empty");
    }
    std::vector<std::string> pieces;
    // An empty text has no pieces and gives count 0 with nothing unrecognised, so init reports it
    // as too short.
    if (!text.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t dot = text.find('.', start);
            pieces.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
    }
    const std::size_t range = pieces.size() < count ? pieces.size() : count;
    std::size_t accepted = 0;
    std::size_t consumed = 0;
    // "1.8.0_65" with room for 3 accepts "1" and "8", consumes 4 characters and returns 4 for
    // "0_65".
    for (; accepted < range; ++accepted) {
        if (!tryParseComponent(pieces[accepted], destination[accepted])) {
            break;
        }
        consumed += pieces[accepted].size();
        if (accepted + 1 < range) {
            ++consumed;  // the "." that ends this piece
        }
    }
    count = accepted;
    return text.size() - consumed;
}

void throwNotParsedCompletely(const std::string& text, std::size_t unrecognised) {
    MRX_THROW(std::runtime_error, "Failed to parse [" << text << "] version string completely."
                                                      << " Number of unrecognised characters is "
                                                      << unrecognised);
}

void throwTooShort(const std::string& text) {
    MRX_THROW(std::runtime_error, "Failed to parse [" << text << "] version string. The string is too short");
}

}  // namespace VersionDetails
