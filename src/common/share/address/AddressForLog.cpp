/*
 * Cuts credentials out by position in the text, keeping the scheme and everything from the host
 * on.
 */
#include "address/AddressForLog.h"

namespace address {

std::string withoutCredentials(const std::string& url) {
    const std::size_t separator = url.find("://");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 3;
    std::size_t end = url.find_first_of("/\\?#", start);
    if (end == std::string::npos) end = url.size();
    // An empty authority returns here, since `end - 1` would wrap around when `end` is 0.
    if (end == start) return url;
    const std::size_t at = url.rfind('@', end - 1);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace address
