#include "Variant.h"

#include "errors/ComError.h"
#include "errors/MrxError.h"
#include "tstrings/tstrings.h"

namespace ui {

Variant Variant::fromText(const std::string& utf8) {
    Variant result;
    result.value_.vt = VT_BSTR;
    // The string must be a real BSTR, because VariantCopy and VariantClear handle it as one.
    result.value_.bstrVal = SysAllocString(tstrings::toUtf16(utf8).c_str());
    return result;
}

Variant Variant::fromInt(long value) {
    Variant result;
    result.value_.vt = VT_I4;
    result.value_.lVal = value;
    return result;
}

Variant Variant::fromDouble(double value) {
    Variant result;
    result.value_.vt = VT_R8;
    result.value_.dblVal = value;
    return result;
}

Variant Variant::fromBool(bool value) {
    Variant result;
    result.value_.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a plain bool cannot be stored.
    result.value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return result;
}

Variant Variant::null() {
    Variant result;
    result.value_.vt = VT_NULL;
    return result;
}

Variant::Variant(const Variant& other) {
    // VariantCopy clears its target first, so an uninitialised type could make it free a stray
    // pointer.
    VariantInit(&value_);
    VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
}

Variant& Variant::operator=(const Variant& other) {
    // The old value is freed by VariantCopy itself.
    if (this != &other) VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
    return *this;
}

std::string Variant::text() const {
    // VariantChangeType cannot turn VT_NULL into a string, so without this test a null would
    // throw.
    if (value_.vt == VT_EMPTY || value_.vt == VT_NULL) return std::string();
    VARIANT converted;
    VariantInit(&converted);
    // VARIANT_ALPHABOOL gives "True" or "False" for a boolean instead of a number.
    const HRESULT result =
        VariantChangeType(&converted, const_cast<VARIANT*>(&value_), VARIANT_ALPHABOOL, VT_BSTR);
    if (FAILED(result)) MRX_THROW_OBJECT(ComError("VariantChangeType", result));
    std::string text =
        converted.bstrVal ? tstrings::toUtf8(std::wstring(converted.bstrVal, SysStringLen(converted.bstrVal)))
                          : std::string();
    VariantClear(&converted);
    return text;
}

}  // namespace ui
