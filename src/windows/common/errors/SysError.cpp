/*
 * Turns Windows error codes into readable text and composes the SysError message from it. The
 * constructor calls makeMessage, which goes through describeSystemError to systemErrorText, where
 * the lookup happens.
 */
#include "SysError.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "PointerText.h"
#include "errors/Sentences.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

std::string makeMessage(const char* name, std::uint32_t code, const void* module) {
    std::string message = name ? name : "Some error";
    message += " [" + std::to_string(code) + "]";
    HMODULE handle = nullptr;
    if (module) {
        // Finds the module that contains the address without adding a reference, so there is
        // nothing to free. If none does, the message ends after the number, as in "System error
        // [5]".
        if (!GetModuleHandleExA(
                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                static_cast<LPCSTR>(module), &handle)) {
            LOG_WARNING("GetModuleHandleEx() failed for " << pointerText(module) << " address.");
            return message;
        }
    }
    message += "(" + describeSystemError(code, handle) + ")";
    return message;
}

}  // namespace

std::string systemErrorText(std::uint32_t code, void* module) {
    wchar_t* buffer = nullptr;
    // No insert arguments are supplied, so placeholders such as %1 must be left as they are.
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) {
        if (buffer) LocalFree(buffer);
        return "No description available";
    }
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // System texts usually end in a full stop and a line break: "Access is denied.\r\n" gets two
    // blanks here, and the trimming below leaves "Access is denied".
    for (auto& c : text) {
        if (c < 32) c = L' ';
    }
    while (!text.empty() && (text.back() <= 32 || text.back() == L'.')) text.pop_back();
    try {
        // A text that cannot be converted must not replace the error being reported with a new
        // exception.
        return tstrings::toUtf8(text);
    } catch (...) {
        return "No description available";
    }
}

std::string describeSystemError(std::uint32_t code, void* module) {
    return "system error " + std::to_string(code) + " (" + systemErrorText(code, module) + ")";
}

SysError::SysError(const std::string& context, std::uint32_t errorCode, const char* name, const void* module)
    : std::runtime_error(joinSentences(context, makeMessage(name, errorCode, module))),
      errorCode_(errorCode) {}
