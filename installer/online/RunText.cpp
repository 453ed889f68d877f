/*
 * Small string helpers that fill in message texts and take apart the command line. Each works on
 * its arguments alone and keeps no state, so calls need no order.
 */
#include "RunText.h"

#include <algorithm>
#include <cctype>

namespace online {

std::string substitute(const std::string& format, const std::string& argument) {
    std::string result;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // With the argument "a", "%s: 5%% %s" gives "a: 5% %s": a later "%s", other specifiers and
        // a final "%" stay as they are.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                result += argument;
                used = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

std::string truncated(const std::string& text, std::size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}

bool isAutoUpdateMethod(const std::string& installMethod) {
    std::string method = installMethod;
    // Taking unsigned char keeps tolower's argument in range for bytes above 127.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return method == "qau" || method == "qau-m";
}

std::string firstArgument(const std::wstring& commandLine) {
    std::string narrow;
    // Characters outside ASCII become '?', one for one.
    for (wchar_t c : commandLine) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    std::size_t begin = narrow.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    if (narrow[begin] == '"') {
        const auto end = narrow.find('"', begin + 1);
        // For "a b" /s, begin is 0 and end is 4, so three characters are taken; without a closing
        // quote, the whole rest is.
        return narrow.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }
    const auto end = narrow.find_first_of(" \t", begin);
    return narrow.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace online
