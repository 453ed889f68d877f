/*
 * Seeds and reads registry values directly, so tests can compare what the component stores with
 * what its own classes report. The put functions create missing keys, and the readers turn an
 * absent value into an empty optional.
 */
#pragma once

// Registry helpers of the auto-update tests: the component's keys in the 32-bit view.
#include <windows.h>

#include <optional>
#include <string>

namespace autest {

constexpr const char* kPolicy = "SOFTWARE\\Quillworks\\Quill Update\\Policy";
constexpr const char* kChecker = "SOFTWARE\\Quillworks\\Quill Update\\Policy\\qucheck";

// The checker key lies below the policy key and goes with it. The result is ignored, so keys that
// are already absent do no harm.
inline void removePolicyKeys() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kPolicy);  // the 32-bit view in a 32-bit process
}

inline void putDword(const char* key, const char* name, DWORD value) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                    &handle, nullptr);
    RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(handle);
}

inline void putString(const char* key, const char* name, const std::string& text) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                    &handle, nullptr);
    // The size includes the terminating zero: "***" is stored as 4 bytes.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(handle);
}

struct RawValue {
    DWORD type = REG_NONE;
    std::string data;
};

// Empty when the key or the value is missing, and also when the data exceeds the 4096-byte buffer.
inline std::optional<RawValue> raw(const char* key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char data[4096];
    DWORD size = sizeof(data);
    RawValue value;
    const LONG status =
        RegQueryValueExA(handle, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Keeps the exact byte count, so a string value still carries its terminating zero.
    value.data.assign(data, size);
    return value;
}

inline std::optional<DWORD> dword(const char* key, const char* name) {
    const auto value = raw(key, name);
    // A number stored as text gives an empty result here, so tests can tell the two forms apart.
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    DWORD number = 0;
    memcpy(&number, value->data.data(), 4);
    return number;
}

}  // namespace autest
