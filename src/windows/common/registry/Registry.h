#pragma once

#include <windows.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

// An open registry key with its view (default, 32-bit or 64-bit) and a printable path for messages.
// Value names may carry a relative key path ("Sub\Key\Value"); the intermediate key is opened for the
// one operation. Failures are MrxError<SysError> (system refusals) or MrxError<std::runtime_error>
// (type and size checks), with texts such as "query dword value (HKLM\X\Y) error: wrong size".
// Not for concurrent use of one object; the predefined roots may be used from any thread.
class Registry {
  public:
    enum class Mode { Read, Create };

    // Wraps `handle`; closes it at the end only when `ownsHandle`. `viewFlags` is 0, KEY_WOW64_32KEY or
    // KEY_WOW64_64KEY and is added to every access through this object and the keys opened from it.
    Registry(HKEY handle, bool ownsHandle, REGSAM viewFlags, std::string path);
    Registry(Registry&& other) noexcept;
    Registry& operator=(Registry&& other) noexcept;
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    HKEY handle() const noexcept { return handle_; }
    REGSAM viewFlags() const noexcept { return viewFlags_; }
    const std::string& path() const noexcept { return path_; }

    // Opens an existing subkey for reading, or (Create) creates it when missing, with read and write
    // access. Throws SysError "open key (<path>) error".
    Registry open(const std::string& subkey, Mode mode = Mode::Read) const;
    // Opens an existing subkey with the given access (the view flags are added).
    Registry open(const std::string& subkey, REGSAM access) const;

    // Raw bytes and type of a value. Throws SysError "query value".
    std::vector<std::uint8_t> getValue(const std::string& name, DWORD* type = nullptr) const;
    // A REG_DWORD of exactly 4 bytes, else runtime_error "wrong type" / "wrong size".
    std::uint32_t getDword(const std::string& name) const;
    // A REG_SZ or REG_EXPAND_SZ (not expanded), less one terminating zero; else "wrong type".
    std::string getString(const std::string& name) const;
    // getString, or `fallback` when any standard exception is raised.
    std::string getStringOrDefault(const std::string& name, const std::string& fallback) const;
    // A REG_BINARY, else "wrong type".
    std::vector<std::uint8_t> getBinary(const std::string& name) const;
    // Whether the value exists (a missing intermediate key gives false); stores its type when asked.
    // Never throws.
    bool hasValue(const std::string& name, DWORD* type = nullptr) const noexcept;

    // Writers; a relative path in the name creates the intermediate keys. Throw SysError.
    void setDword(const std::string& name, std::uint32_t value) const;
    void setString(const std::string& name, const std::string& text) const;
    void setBinary(const std::string& name, const void* bytes, std::size_t length) const;

    // Deletes the value; throws SysError "delete value" for any non-zero result, a missing value or
    // intermediate key included.
    void deleteValue(const std::string& name) const;
    // The same, returning the system result instead of throwing.
    LONG deleteValue(const std::string& name, const std::nothrow_t&) const noexcept;

    // Names of the immediate subkeys in enumeration order. Throws SysError "enum subkeys".
    std::vector<std::string> getSubkeyNames() const;

    // "<key path>\<name>"; for an empty name the key path followed by "\".
    std::string valuePath(const std::string& name) const;

    // The text of a value type used in trace records ("REG_SZ", ..., "Unknown").
    static const char* typeName(DWORD type);

  private:
    HKEY handle_;
    bool ownsHandle_;
    REGSAM viewFlags_;
    std::string path_;
};

// The predefined roots, made before the program's entry point and never closed. On a 64-bit system the
// view-specific ones print as "HKLM32", "HKLM64", "HKCU32", "HKCU64"; elsewhere as "HKLM" and "HKCU".
extern const Registry& registryHKLM;
extern const Registry& registryHKLM32;
extern const Registry& registryHKLM64;
extern const Registry& registryHKCU;
extern const Registry& registryHKCU32;
extern const Registry& registryHKCU64;
extern const Registry& registryHKU;

// Whether the native processor architecture is x64 (GetNativeSystemInfo).
bool registryIs64BitSystem();

// The fixed-buffer reads of the C-style callers. Whatever the stored value's type or size, `buffer`
// ends in a zero within its `capacity` bytes (capacity > 0), and is all zeros unless the answer is
// ERROR_SUCCESS. A value of another type than a string (REG_SZ, REG_EXPAND_SZ) counts as absent and
// answers ERROR_FILE_NOT_FOUND, as does a missing one; text that does not fit with its zero answers
// ERROR_MORE_DATA. `length`, when given, receives the text's length without the zero. Never throws.
LONG readRegistryText(HKEY key, const char* name, char* buffer, DWORD capacity,
                      DWORD* length = nullptr) noexcept;
// A REG_DWORD of four bytes; any other type or size counts as absent (ERROR_FILE_NOT_FOUND), and
// `value` is 0 unless the answer is ERROR_SUCCESS.
LONG readRegistryDword(HKEY key, const char* name, DWORD& value) noexcept;
