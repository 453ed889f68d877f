#include "NetUtils.h"

#include <windows.h>
#include <wininet.h>

#include <exception>

#include "HttpConnection.h"
#include "Url.h"
#include "log/Logger.h"
#include "quill/BuildSettings.h"
#include "tstrings/tstrings.h"

namespace NetUtils {

namespace {

std::int32_t headStatus(const std::string& url) {
    HttpConnection connection(url);
    // A probe only asks whether the way is open, and a proxy that wants a login answers it: the login is
    // asked for by the request that needs it.
    connection.setMethod(HttpConnection::kHead).setAllowPlainHttp(true).setAskForProxyLogin(false);
    return HttpConnection::connect(connection, false).statusCode();
}

}  // namespace

bool isConnected() {
    DWORD flags = 0;
    // A configured connection counts even if it is currently down, so the probe runs only when
    // neither sign is present.
    if (InternetGetConnectedState(&flags, 0) || (flags & INTERNET_CONNECTION_CONFIGURED) != 0) return true;
    return probeConnection(quill::build::kProbeUrl);
}

bool probeConnection(const std::string& probeUrl) {
    try {
        const std::int32_t status = headStatus(probeUrl);
        // 407 comes from a proxy demanding credentials, which shows that a network is there.
        return status == 200 || status == 407;
    } catch (const std::exception& error) {
        LOG_INFO("not connected: " << error.what());
    } catch (...) {
        LOG_INFO("not connected: unknown exception");
    }
    return false;
}

int isResourceReachable(const std::string& url) {
    int result = kReachable;
    std::string reason;
    try {
        const std::int32_t status = headStatus(url);
        if (status == 200) return kReachable;
        if (status == 400 || status == 404) {
            result = kNotFound;
            reason = "NotFound";
        } else if (status == 407) {
            result = kProxyAuthRequired;
            reason = "ProxyAuthRequired";
        } else {
            // An unreadable status lands here too, logged as "HttpError (-1)".
            result = kOtherHttpStatus;
            reason = "HttpError (" + std::to_string(status) + ")";
        }
    } catch (const std::exception& error) {
        result = kRequestFailed;
        reason = error.what();
    } catch (...) {
        result = kRequestFailed;
        reason = "unknown exception";
    }
    LOG_WARNING("Resource is unreachable: " << reason);
    return result;
}

std::vector<std::string> allowedDomains() {
    std::vector<std::string> domains;
    for (const std::string& piece : tstrings::split(quill::build::kAllowedDomains, ";")) {
        const std::string domain = tstrings::trim(piece);
        if (!domain.empty()) domains.push_back(domain);
    }
    return domains;
}

bool isAllowedDomain(const std::string& url) { return isAllowedDomain(url, allowedDomains()); }

bool isAllowedDomain(const std::string& url, const std::vector<std::string>& domains) {
    net::UrlParts parts;
    std::uint32_t error = 0;
    if (!net::crackUrl(url, parts, error) || parts.scheme == net::Scheme::kOther) return false;
    for (const std::string& domain : domains) {
        // An empty entry would turn the suffix below into ".", matching any host written with a
        // trailing dot.
        if (domain.empty()) continue;
        // A host that merely ends with the name ("evil" + domain) belongs to someone else.
        if (tstrings::equals(parts.host, domain, true) ||
            tstrings::endsWith(parts.host, "." + domain, true)) {
            return true;
        }
    }
    return false;
}

bool isValidUrl(const std::string& url) {
    net::UrlParts parts;
    std::uint32_t error = 0;
    return net::crackUrl(url, parts, error) && parts.scheme != net::Scheme::kOther && !parts.host.empty();
}

std::string toFileUrl(const std::string& localPath) {
    return "file:///" + tstrings::replaceAll(localPath, "\\", "/");
}

}  // namespace NetUtils
