#pragma once

#include <string>

namespace address {

// The address with any "user:password@" of its authority removed. Every log record, message and
// option dump that names an address passes it through here, so a credential given in an address
// never reaches the log. Works on the text alone (no system splitter), so that even an address
// nothing can parse loses its credentials; the authority ends at "/", "\", "?" or "#", as the
// system's splitter ends it.
std::string withoutCredentials(const std::string& url);

}  // namespace address
