#include "Guid.h"

#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "errors/ComError.h"
#include "errors/MrxError.h"
#include "tstrings/tstrings.h"

Guid::Guid(const GUID& native) {
    static_assert(sizeof(GUID) == 16, "GUID layout");
    std::memcpy(bytes_.data(), &native, sizeof(GUID));
}

Guid::Guid(const std::wstring& text) {
    const std::wstring canonical = canonicalText(text);
    GUID native{};
    const HRESULT result = IIDFromString(canonical.c_str(), &native);
    if (FAILED(result)) {
        MRX_THROW_OBJECT(ComError("IIDFromString(" + tstrings::toUtf8(text) + ") failed", result));
    }
    std::memcpy(bytes_.data(), &native, sizeof(GUID));
}

Guid::Guid(const std::string& text) : Guid(tstrings::toUtf16(text)) {}

Guid Guid::generate() {
    GUID native{};
    const HRESULT result = CoCreateGuid(&native);
    if (FAILED(result)) MRX_THROW_OBJECT(ComError("CoCreateGuid() failed", result));
    return Guid(native);
}

std::string Guid::toString() const {
    GUID native{};
    toNative(native);
    // Room for 38 characters and the terminating zero.
    wchar_t buffer[39] = {};
    if (StringFromGUID2(native, buffer, 39) == 0) MRX_THROW(std::runtime_error, "StringFromGUID2() failed");
    return tstrings::toUtf8(buffer);
}

void Guid::toNative(GUID& native) const noexcept { std::memcpy(&native, bytes_.data(), sizeof(GUID)); }

std::wstring Guid::canonicalText(const std::wstring& text) {
    if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') return text;
    if (text.size() <= 31) return text;
    std::wstring braced = text;
    if (braced.front() != L'{' && braced.back() != L'}') braced = L"{" + braced + L"}";
    if (braced.find(L'-') == std::wstring::npos) {
        // Each position counts the dashes inserted before it, so the ascending order matters. With
        // 32 digits in braces, 9 follows the brace and eight digits; 14, 19 and 24 follow groups
        // of four, giving 38 characters.
        for (std::size_t position : {9u, 14u, 19u, 24u}) {
            if (position <= braced.size()) braced.insert(position, 1, L'-');
        }
    }
    return braced;
}
