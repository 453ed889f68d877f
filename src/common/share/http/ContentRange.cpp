/*
 * Reads length headers by hand into signed 64-bit numbers, with -1 standing for anything that is
 * not a plain run of digits. The range reader cuts its text at the dash and the slash, passes the
 * pieces through the digit reader and then judges the results together.
 */
#include "http/ContentRange.h"

namespace http {

std::int64_t parseLength(const std::string& text) {
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool parseContentRange(const std::string& text, std::int64_t& first, std::int64_t& last,
                       std::int64_t& completeLength) {
    const std::string unit = "bytes ";
    if (text.compare(0, unit.size(), unit) != 0) return false;
    const std::size_t dash = text.find('-', unit.size());
    const std::size_t slash = text.find('/', unit.size());
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
    // In "bytes 0-99/200" the dash is at 7 and the slash at 10, so the pieces are "0", "99" and
    // "200".
    first = parseLength(text.substr(unit.size(), dash - unit.size()));
    last = parseLength(text.substr(dash + 1, slash - dash - 1));
    const std::string whole = text.substr(slash + 1);
    completeLength = whole == "*" ? -1 : parseLength(whole);
    // Malformed pieces need no test of their own: a last of -1 is below any valid first, and a
    // length of -1 is not above last.
    if (first < 0 || last < first || (whole != "*" && completeLength <= last)) return false;
    return true;
}

}  // namespace http
