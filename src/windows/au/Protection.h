#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Machine-bound protection (DPAPI) and one-line Base64 for the auto-update component's protected
// values. Each conversion asks for the size first and then converts; an empty input gives an empty
// output without a call. Failures throw std::runtime_error with the step and "sysError=<code>".
namespace au::protection {

std::vector<std::uint8_t> protect(const std::vector<std::uint8_t>& plain);
std::vector<std::uint8_t> unprotect(const std::vector<std::uint8_t>& protectedBytes);
// Base64 without line breaks and without a terminating zero in the text.
std::string toBase64(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> fromBase64(const std::string& text);

}  // namespace au::protection
