/*
 * Builds the text of a failed COM call from its HRESULT and, when the thread has one, the COM
 * error object's description.
 */
#include "ComError.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include "SysError.h"
#include "tstrings/tstrings.h"

namespace {

// GetErrorInfo hands over the thread's error object and clears it, so this must run on the failing
// thread, and a second call finds nothing.
std::string errorObjectDescription() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
    BSTR description = nullptr;
    std::string text;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
        // A failed conversion leaves the text empty, and the string and the object are still freed
        // below.
        try {
            text = tstrings::toUtf8(std::wstring(description, SysStringLen(description)));
        } catch (...) {
        }
        SysFreeString(description);
    }
    info->Release();
    return text;
}

std::string composeText(const std::string& context, std::int32_t hresult) {
    std::string text = context + ": " + describeComError(hresult);
    const std::string description = errorObjectDescription();
    if (!description.empty()) text += " - " + description;
    return text;
}

}  // namespace

std::string describeComError(std::int32_t hresult) {
    const auto value = static_cast<std::uint32_t>(hresult);
    // For 0x80070005 the facility is 7 (Win32), so code 5 is looked up; 0x80004005 has facility 0
    // and is looked up whole.
    const std::uint32_t facility = (value >> 16) & 0x1FFF;
    const std::uint32_t code = facility == FACILITY_WIN32 ? (value & 0xFFFF) : value;
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "COM error 0x%08X (%s)", value, systemErrorText(code).c_str());
    return buffer;
}

ComError::ComError(const std::string& context, std::int32_t hresult)
    : std::runtime_error(composeText(context, hresult)), hresult_(hresult) {}
