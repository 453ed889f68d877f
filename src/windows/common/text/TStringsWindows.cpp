// The tstrings conversions on the system's converter. Part of quill_share in the Windows build.
#include <windows.h>

#include <climits>
#include <stdexcept>

#include "errors/MrxError.h"
#include "tstrings/tstrings.h"

namespace tstrings {
namespace {

// Counts and offsets of the converter are ints; longer texts are refused rather than cut.
int checkedLength(std::size_t size, const char* converter) {
    if (size > static_cast<std::size_t>(INT_MAX))
        MRX_THROW(std::runtime_error, "Unexpected reply from " << converter);
    return static_cast<int>(size);
}

std::string fromUtf16(UINT codePage, const std::wstring& utf16) {
    const int inLength = checkedLength(utf16.size(), "WideCharToMultiByte()");
    const int outLength =
        WideCharToMultiByte(codePage, 0, utf16.data(), inLength, nullptr, 0, nullptr, nullptr);
    if (outLength <= 0) MRX_THROW(std::runtime_error, "Unexpected reply from WideCharToMultiByte()");
    std::string out(static_cast<std::size_t>(outLength), '\0');
    if (WideCharToMultiByte(codePage, 0, utf16.data(), inLength, &out[0], outLength, nullptr, nullptr) !=
        outLength)
        MRX_THROW(std::runtime_error, "Unexpected reply from WideCharToMultiByte()");
    return out;
}

}  // namespace

std::string toUtf8(const std::wstring& utf16) {
    if (utf16.empty()) return std::string();
    return fromUtf16(CP_UTF8, utf16);
}

std::wstring toUtf16(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int inLength = checkedLength(utf8.size(), "MultiByteToWideChar()");
    const int outLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
    if (outLength <= 0) MRX_THROW(std::runtime_error, "Unexpected reply from MultiByteToWideChar()");
    std::wstring out(static_cast<std::size_t>(outLength), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, &out[0], outLength) !=
        outLength)
        MRX_THROW(std::runtime_error, "Unexpected reply from MultiByteToWideChar()");
    return out;
}

std::string toAnsi(const std::wstring& utf16) noexcept {
    if (utf16.empty()) return std::string();
    try {
        return fromUtf16(CP_ACP, utf16);
    } catch (...) {
        // The ANSI conversion replaces what it cannot map, so only a text beyond the converter's
        // limits or exhausted memory lands here; callers are promised no exception.
        return std::string();
    }
}

}  // namespace tstrings
