#pragma once

#include <array>
#include <cstdint>
#include <string>

struct _GUID;

// The 16 bytes of a GUID, in the in-memory layout of the system's GUID structure.
class Guid {
  public:
    // The all-zero GUID.
    Guid() = default;
    explicit Guid(const _GUID& native);

    // Parses "{8-4-4-4-12}", the same without braces, or 32 hexadecimal digits without dashes.
    // Throws MrxError<ComError> "IIDFromString(<text>) failed".
    explicit Guid(const std::wstring& text);
    // As above for UTF-8 text.
    explicit Guid(const std::string& text);

    // A new random GUID. Throws MrxError<ComError> "CoCreateGuid() failed".
    static Guid generate();

    // The braced upper-case form, 38 characters. Throws MrxError<std::runtime_error>
    // "StringFromGUID2() failed".
    std::string toString() const;

    void toNative(_GUID& native) const noexcept;
    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }

    bool operator==(const Guid& other) const noexcept { return bytes_ == other.bytes_; }
    bool operator!=(const Guid& other) const noexcept { return bytes_ != other.bytes_; }

    // The text IIDFromString is given for `text`: braces and the 8-4-4-4-12 dashes added where a
    // 32-digit form lacks them; other texts unchanged.
    static std::wstring canonicalText(const std::wstring& text);

  private:
    std::array<std::uint8_t, 16> bytes_{};
};
