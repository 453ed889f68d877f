// Arbitrary text as a Content-Length and as a Content-Range value, the headers a server (or whoever
// stands in for it) chooses. An accepted length is the decimal the text says and fits; an accepted
// range lies inside the file, starts no later than it ends, and holds exactly the numbers written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "http/ContentRange.h"

namespace {

[[noreturn]] void fail(const std::string& text, const char* what) {
    std::fprintf(stderr, "[%s]: %s\n", text.c_str(), what);
    std::abort();
}

// The reading the parser must agree with, by another route: digits only, and the value of their
// text without its leading zeros.
bool isDecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void checkLength(const std::string& text) {
    const std::int64_t length = http::parseLength(text);
    if (length == -1) {
        if (isDecimal(text) && text.size() <= 18) fail(text, "a short decimal refused");
        return;
    }
    if (length < 0 || length > 999999999999999999LL) fail(text, "a length out of bounds");
    if (!isDecimal(text) || text.size() > 18) fail(text, "a length from what is no short decimal");
    const std::size_t digits = text.find_first_not_of('0');
    const std::string significant = digits == std::string::npos ? "0" : text.substr(digits);
    if (std::to_string(length) != significant) fail(text, "a length other than the one written");
}

void checkRange(const std::string& text) {
    std::int64_t first = -7, last = -7, complete = -7;
    const bool accepted = http::parseContentRange(text, first, last, complete);
    const bool written = first != -7;
    if (written != (last != -7) || written != (complete != -7)) fail(text, "fields written in part");
    for (const std::int64_t value : {first, last, complete}) {
        if (written && (value < -1 || value > 999999999999999999LL)) fail(text, "a field out of bounds");
    }
    if (!accepted) return;
    if (text.compare(0, 6, "bytes ") != 0) fail(text, "accepted without the unit");
    const std::size_t dash = text.find('-', 6);
    const std::size_t slash = text.find('/', 6);
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) fail(text, "no form");
    const std::string firstText = text.substr(6, dash - 6);
    const std::string lastText = text.substr(dash + 1, slash - dash - 1);
    const std::string wholeText = text.substr(slash + 1);
    if (first < 0 || last < first) fail(text, "a range that ends before it starts");
    if (http::parseLength(firstText) != first || http::parseLength(lastText) != last) {
        fail(text, "a bound other than the one written");
    }
    if (wholeText == "*") {
        if (complete != -1) fail(text, "a length for an unknown one");
    } else {
        if (complete != http::parseLength(wholeText)) fail(text, "a length other than the one written");
        if (last >= complete) fail(text, "a range past the end of the file");
    }
    checkLength(firstText);
    checkLength(lastText);
    checkLength(wholeText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkLength(text);
    checkRange(text);
    return 0;
}
