#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>

namespace ui {

// An owned VARIANT: cleared when it goes, deep-copied when copied.
class Variant {
  public:
    Variant() noexcept { VariantInit(&value_); }
    // A string value (BSTR) of the UTF-8 text.
    static Variant fromText(const std::string& utf8);
    static Variant fromInt(long value);
    static Variant fromDouble(double value);
    static Variant fromBool(bool value);
    static Variant null();

    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant() { VariantClear(&value_); }

    VARIANT* get() noexcept { return &value_; }
    const VARIANT* get() const noexcept { return &value_; }
    VARTYPE type() const noexcept { return value_.vt; }
    bool isEmpty() const noexcept { return value_.vt == VT_EMPTY; }

    // The value as UTF-8 text (booleans as True / False); "" for empty and null. Throws
    // MrxError<ComError> when the value has no text form.
    std::string text() const;

  private:
    VARIANT value_;
};

}  // namespace ui
