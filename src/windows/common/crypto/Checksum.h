#pragma once

#include <string>

#include "errors/MrxError.h"

class HashSHA256;

// The text form of a digest of algorithm H. Only the specialisations exist.
template <class H>
struct Checksum;

// A SHA-256 text is exactly 64 characters from "abcdef1234567890": lower case only, so that two
// texts compare equal character by character exactly when the digests are equal.
template <>
struct Checksum<HashSHA256> {
    static constexpr std::size_t kLength = 64;

    // Returns `text` when it is a SHA-256 text; throws MrxError<std::runtime_error> otherwise.
    static std::string verify(const std::string& text) {
        if (text.size() != kLength) {
            MRX_THROW(std::runtime_error, "Unexpected length of " << text << "sha256 hash string.");
        }
        if (text.find_first_not_of("abcdef1234567890") != std::string::npos) {
            MRX_THROW(std::runtime_error, "Illegal character in " << text << "sha256 hash string.");
        }
        return text;
    }
};
