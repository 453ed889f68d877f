/*
 * Decides from the address text alone whether a page loads in the control, goes to the user's
 * browser or is dropped.
 */
#include "NavigationPolicy.h"

#include "ResourceAddress.h"
#include "tstrings/tstrings.h"

namespace ui {

bool isWebAddress(const std::string& address) {
    std::size_t schemeLength = 0;
    if (address.size() > 7 && tstrings::equals(address.substr(0, 7), "http://", true)) {
        schemeLength = 7;
    } else if (address.size() > 8 && tstrings::equals(address.substr(0, 8), "https://", true)) {
        schemeLength = 8;
    } else {
        return false;
    }
    for (const char c : address) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    const char first = address[schemeLength];
    return first != '/' && first != '?' && first != '#';
}

NavigationVerdict judgeNavigation(const std::string& address, const std::string& ownModulePath) {
    if (!address.empty() && address.back() == '#') return NavigationVerdict::Cancel;
    if (tstrings::equals(address, "about:blank", true)) return NavigationVerdict::Allow;
    if (isResourceOf(address, ownModulePath)) return NavigationVerdict::Allow;
    if (isWebAddress(address)) return NavigationVerdict::OpenInBrowser;
    return NavigationVerdict::Cancel;
}

}  // namespace ui
