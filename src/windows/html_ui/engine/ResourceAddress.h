#pragma once

#include <string>

namespace ui {

// The parts of a "res://<module path>/<resource name>" address.
struct ResourceAddress {
    std::string modulePath;    // percent-decoded, UTF-8
    std::string resourceName;  // percent-decoded, without query or fragment
};

// Decodes "%XX" sequences; a "%" not followed by two hexadecimal digits stays as it is.
std::string decodePercent(const std::string& text);

// Splits a res:// address (scheme without regard to case). False for any other address or one without
// a module path or a resource name.
bool parseResourceAddress(const std::string& address, ResourceAddress& parts);

// Whether `address` is a res:// address of the module at `modulePath` (UTF-8; compared without regard
// to case, "/" and "\" alike).
bool isResourceOf(const std::string& address, const std::string& modulePath);

// This executable's path in UTF-8, read once.
const std::string& ownModulePathUtf8();

// The wide form of a text in the ANSI code page.
std::wstring ansiToWide(const std::string& ansi);

}  // namespace ui
