#pragma once

#include <cstdint>
#include <string>

// The texts of the answer's length headers, read without the transport so that both builds check
// them and a fuzz target can reach them: the values come from whoever answers the request.
namespace http {

// A decimal number of at most 18 digits (no sign, no blanks), or -1. Eighteen digits always fit a
// signed 64-bit length, so a hostile length cannot wrap into a small or negative one.
std::int64_t parseLength(const std::string& text);

// A Content-Range value "bytes <first>-<last>/<length>", the length possibly "*" (read as -1).
// True when it reads so with first <= last and, for a known length, last < length. Once the text has
// its "-" and "/", `first`, `last` and `completeLength` are written even when it is then refused
// (-1 for a field that is not a number): the transport tells a range that moved from a malformed one
// by them. Before that point they are left as they were.
bool parseContentRange(const std::string& text, std::int64_t& first, std::int64_t& last,
                       std::int64_t& completeLength);

}  // namespace http
