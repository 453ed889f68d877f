#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace address {

// An absolute address read the way the system's splitter reads it for a request: the scheme is the
// text before "://", the authority ends at the first "/", "\", "?" or "#", the user information is
// everything before the authority's last "@", and the port is the digits after the host's last ":".
// Nothing is decoded. A decision that rests on where a request goes (which host gets a credential)
// reads the address here, once, rather than cutting it again by other rules. Splitters differ on an
// authority with a backslash before an "@" (Windows stops at the backslash, Wine reads on to the
// "@"): such a decision should not trust an authority that holds either.
struct AddressParts {
    std::string scheme;  // lower case
    bool hasUserInfo = false;
    std::string host;  // lower case
    std::optional<std::uint16_t> port;
    std::string rest;  // from the character that ended the authority on, as written
};

// The parts of an absolute address; nothing when it has no "scheme://", when the scheme holds other
// than letters, digits, "+", "-" and ".", or when a port is not a number up to 65535.
std::optional<AddressParts> splitAddress(const std::string& address);

}  // namespace address
