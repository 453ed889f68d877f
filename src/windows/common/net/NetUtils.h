#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Connectivity probes, the maker's-domain test and URL helpers. No state; every function may be called
// from any thread. None of them throws.
namespace NetUtils {

// Reachability codes of isResourceReachable.
enum Reachability : int {
    kReachable = 0,
    kProxyAuthRequired = 1,
    kNotFound = 2,
    kRequestFailed = 3,
    kOtherHttpStatus = 4,
};

// Whether the machine seems to be online: the system says so (or has a connection configured), or a
// HEAD request to the build's probe address answers 200 or 407.
bool isConnected();

// The probe step of isConnected on its own: HEAD to `probeUrl`, plain HTTP allowed; true for 200 or
// 407. A failure is logged at INFO "not connected: <text>" and answers false.
bool probeConnection(const std::string& probeUrl);

// HEAD to the URL, plain HTTP allowed, status not checked: 0 for 200, 2 for 400 or 404, 1 for 407,
// 4 for any other status, 3 when the request failed. Every result but 0 is logged at WARNING
// "Resource is unreachable: <reason>".
int isResourceReachable(const std::string& url);

// Whether the URL is http or https and its host is one of the maker's domains (the build setting) or a
// host below one ("." + domain at its end), without regard to case.
bool isAllowedDomain(const std::string& url);
// The same against the given domains.
bool isAllowedDomain(const std::string& url, const std::vector<std::string>& domains);

// The maker's domains from the build setting, in their order.
std::vector<std::string> allowedDomains();

// Whether the URL is one the connection would request: the system can split it and its scheme is http
// or https.
bool isValidUrl(const std::string& url);

// "file:///" followed by the path with every "\" turned into "/".
std::string toFileUrl(const std::string& localPath);

}  // namespace NetUtils
