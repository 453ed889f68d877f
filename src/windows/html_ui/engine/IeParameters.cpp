#include "IeParameters.h"

#include <cstdio>

#include "errors/ComError.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace ui {

namespace {

// A null BSTR counts as an empty string, and SysStringLen keeps text that follows an embedded NUL.
std::string bstrText(BSTR text) {
    return text ? tstrings::toUtf8(std::wstring(text, SysStringLen(text))) : std::string();
}

}  // namespace

std::string getParamString(const VARIANT& value, unsigned position) {
    if (value.vt == VT_EMPTY) return "EMPTY";
    if (value.vt == VT_NULL) return "NULL";
    if (value.vt == VT_BSTR) return "\"" + bstrText(value.bstrVal) + "\"";
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        if (!value.pvarVal) return "NULL";
        return getParamString(*value.pvarVal, position);
    }
    VARIANT plain;
    VariantInit(&plain);
    HRESULT result = S_OK;
    // VariantCopyInd puts the referenced value into `plain` without VT_BYREF, so the recursive
    // call cannot come back to this branch. `plain` owns its copy and is cleared once the text is
    // built.
    if (value.vt & VT_BYREF) {
        result = VariantCopyInd(&plain, const_cast<VARIANT*>(&value));
        if (SUCCEEDED(result)) {
            const std::string text = getParamString(plain, position);
            VariantClear(&plain);
            return text;
        }
    } else {
        result = VariantChangeType(&plain, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR);
        if (SUCCEEDED(result)) {
            const std::string text = bstrText(plain.bstrVal);
            VariantClear(&plain);
            return text;
        }
    }
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
    LOG_WARNING("(extractParam[" << position << "])"
                                 << " COM Error: " << code << " " << describeComError(result));
    return "<unknown>";
}

std::string getParamsString(const DISPPARAMS* parameters) {
    std::string text;
    if (!parameters || !parameters->rgvarg) return text;
    for (UINT i = 0; i < parameters->cArgs; ++i) {
        if (i) text += ",";
        // `i` is the storage index, so a warning for position 0 concerns the last declared
        // argument.
        text += getParamString(parameters->rgvarg[i], i);
    }
    return text;
}

std::string variantText(const VARIANT& value) {
    if (value.vt == VT_BSTR) return bstrText(value.bstrVal);
    if (value.vt == (VT_BYREF | VT_BSTR) && value.pbstrVal) return bstrText(*value.pbstrVal);
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return variantText(*value.pvarVal);
    return std::string();
}

}  // namespace ui
