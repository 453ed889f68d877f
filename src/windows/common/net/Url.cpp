/*
 * Splits a URL by lending WinINet one buffer per component and copying the results into UrlParts.
 * The parts are assigned only after the split succeeds, so a refused URL leaves the caller's
 * values as they were.
 */
#include "Url.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

namespace net {

bool crackUrl(const std::string& url, UrlParts& parts, std::uint32_t& error) {
    // No component can be longer than the URL itself.
    const DWORD capacity = static_cast<DWORD>(url.size() + 1);
    // The extra byte in each buffer leaves room for the terminating zero.
    std::vector<char> host(capacity), user(capacity), password(capacity), path(capacity), extra(capacity);
    URL_COMPONENTSA components{};
    components.dwStructSize = sizeof(components);
    components.lpszHostName = host.data();
    // Each length field goes in as the buffer's capacity and comes back as the component's length
    // without the zero, which the assigns below depend on.
    components.dwHostNameLength = capacity;
    components.lpszUserName = user.data();
    components.dwUserNameLength = capacity;
    components.lpszPassword = password.data();
    components.dwPasswordLength = capacity;
    components.lpszUrlPath = path.data();
    components.dwUrlPathLength = capacity;
    // With its own buffer, the query stays out of the path: "/a?b=1" gives "/a" and "?b=1".
    components.lpszExtraInfo = extra.data();
    components.dwExtraInfoLength = capacity;
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) {
        error = static_cast<std::uint32_t>(GetLastError());
        return false;
    }
    parts.scheme = components.nScheme == INTERNET_SCHEME_HTTP    ? Scheme::kHttp
                   : components.nScheme == INTERNET_SCHEME_HTTPS ? Scheme::kHttps
                                                                 : Scheme::kOther;
    parts.host.assign(host.data(), components.dwHostNameLength);
    parts.port = components.nPort;
    parts.userName.assign(user.data(), components.dwUserNameLength);
    parts.password.assign(password.data(), components.dwPasswordLength);
    parts.path.assign(path.data(), components.dwUrlPathLength);
    parts.extra.assign(extra.data(), components.dwExtraInfoLength);
    error = 0;
    return true;
}

}  // namespace net
