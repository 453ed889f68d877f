#include "ResourceAddress.h"

#include <windows.h>

#include <cctype>

#include "sysinfo/SysInfo.h"
#include "tstrings/tstrings.h"

namespace ui {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string normalisedPath(const std::string& path) {
    std::string result = tstrings::toLower(path);
    for (char& c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}

}  // namespace

std::string decodePercent(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: "%4" at the end is copied as it stands, while "%41" gives 4 * 16
        // + 1 = 65, "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result += static_cast<char>(high * 16 + low);
                // Skipping the digits means each sequence is decoded once: "%2541" becomes "%41",
                // not "A".
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

bool parseResourceAddress(const std::string& address, ResourceAddress& parts) {
    static const std::string kScheme = "res://";
    if (address.size() <= kScheme.size() ||
        !tstrings::equals(address.substr(0, kScheme.size()), kScheme, true)) {
        return false;
    }
    std::string rest = address.substr(kScheme.size());
    // Query and fragment are cut before the search for the last slash, since either may contain
    // one.
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.erase(end);
    const std::size_t slash = rest.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size()) return false;
    // Decoding after the split keeps an encoded "%2F" from moving the boundary.
    parts.modulePath = decodePercent(rest.substr(0, slash));
    parts.resourceName = decodePercent(rest.substr(slash + 1));
    return true;
}

bool isResourceOf(const std::string& address, const std::string& modulePath) {
    ResourceAddress parts;
    if (!parseResourceAddress(address, parts)) return false;
    return normalisedPath(parts.modulePath) == normalisedPath(modulePath);
}

std::wstring ansiToWide(const std::string& ansi) {
    if (ansi.empty()) return std::wstring();
    // This call only measures; given an explicit length, it counts no terminator. A failure ends
    // in an empty string.
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    }
    return wide;
}

const std::string& ownModulePathUtf8() {
    static const std::string path = tstrings::toUtf8(ansiToWide(SysInfo::getProcessModulePath()));
    return path;
}

}  // namespace ui
