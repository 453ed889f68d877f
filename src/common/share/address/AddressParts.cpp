#include "address/AddressParts.h"

#include <cctype>

namespace address {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<AddressParts> splitAddress(const std::string& address) {
    const std::size_t separator = address.find("://");
    if (separator == std::string::npos || separator == 0) return std::nullopt;
    for (std::size_t i = 0; i < separator; ++i) {
        if (!isSchemeCharacter(address[i])) return std::nullopt;
    }
    AddressParts parts;
    parts.scheme = lower(address.substr(0, separator));
    const std::size_t start = separator + 3;
    std::size_t end = address.find_first_of("/\\?#", start);
    if (end == std::string::npos) end = address.size();
    parts.rest = address.substr(end);
    std::string hostAndPort = address.substr(start, end - start);
    const std::size_t at = hostAndPort.rfind('@');
    if (at != std::string::npos) {
        parts.hasUserInfo = true;
        hostAndPort.erase(0, at + 1);
    }
    // A bracketed literal's colons are its own; the port's comes after the bracket.
    const std::size_t bracket = hostAndPort.rfind(']');
    const std::size_t colon = hostAndPort.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string digits = hostAndPort.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        unsigned long port = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port > 65535) return std::nullopt;
        parts.port = static_cast<std::uint16_t>(port);
        hostAndPort.erase(colon);
    }
    parts.host = lower(hostAndPort);
    return parts;
}

}  // namespace address
