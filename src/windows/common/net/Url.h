#pragma once

#include <cstdint>
#include <string>

// URL splitting shared by the connection and the network helpers. Thread-safe, no state.
namespace net {

enum class Scheme { kOther, kHttp, kHttps };

struct UrlParts {
    Scheme scheme = Scheme::kOther;
    std::string host;
    std::uint16_t port = 0;
    std::string userName;
    std::string password;
    std::string path;   // as written, without the query
    std::string extra;  // query and fragment, with their "?" or "#"
};

// Splits the URL with InternetCrackUrlA (no decoding, no escaping). Answers false and the Windows
// error code in `error` when it refuses.
bool crackUrl(const std::string& url, UrlParts& parts, std::uint32_t& error);

}  // namespace net
