#include "Registry.h"

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "errors/HandleClosers.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

namespace {

// RegDeleteValueA needs the set-value right, which KEY_READ lacks.
constexpr REGSAM kDeleteThroughPathAccess = 0x2001F;  // KEY_READ with set-value and create-subkey
constexpr std::size_t kLongTextLimit = 1024;

std::string errorText(const char* operation, const std::string& path) {
    return std::string(operation) + " (" + path + ") error";
}

[[noreturn]] void throwSystem(const char* operation, const std::string& path, LONG status,
                              const SourceLocation& location) {
    throw makeMrxError(SysError(errorText(operation, path), static_cast<std::uint32_t>(status)), location);
}

[[noreturn]] void throwReason(const char* operation, const std::string& path, const char* reason,
                              const SourceLocation& location) {
    throw makeMrxError<std::runtime_error>(errorText(operation, path) + ": " + reason, location);
}

// The name split at its last "\": key path (maybe empty) and bare value name.
std::pair<std::string, std::string> splitValueName(const std::string& name) {
    // "App\Version" gives "App" and "Version"; "App\" gives "App" and an empty name, which means
    // the key's default value.
    const std::size_t separator = name.rfind('\\');
    if (separator == std::string::npos) return {std::string(), name};
    return {name.substr(0, separator), name.substr(separator + 1)};
}

enum class Purpose { Read, Write, Delete };

// The key a value operation works on: this one, or the intermediate key of a relative name, kept open
// for the one operation.
class ValueTarget {
  public:
    // A name without a key path works on the caller's key, which must outlive this object.
    // Otherwise the intermediate key is opened by purpose: Write creates missing keys, while Read
    // and Delete throw for them, so that a lookup or deletion leaves no new keys behind.
    ValueTarget(const Registry& key, const std::string& name, Purpose purpose) : key_(&key) {
        auto parts = splitValueName(name);
        value_ = std::move(parts.second);
        if (parts.first.empty()) return;
        switch (purpose) {
            case Purpose::Read:
                opened_.reset(new Registry(key.open(parts.first, Registry::Mode::Read)));
                break;
            case Purpose::Write:
                opened_.reset(new Registry(key.open(parts.first, Registry::Mode::Create)));
                break;
            case Purpose::Delete:
                opened_.reset(new Registry(key.open(parts.first, kDeleteThroughPathAccess)));
                break;
        }
        key_ = opened_.get();
    }

    const Registry& key() const { return *key_; }
    HKEY handle() const { return key_->handle(); }
    const char* value() const { return value_.c_str(); }
    std::string path() const { return key_->valuePath(value_); }

  private:
    // Empty when the caller's own key is used; otherwise it owns the key that key_ points to and
    // closes it at the end of the operation.
    std::unique_ptr<Registry> opened_;
    const Registry* key_;
    std::string value_;
};

std::string shownText(const std::string& text) {
    // 1024 characters are shown whole; 1025 are cut to the first 1024, followed by length=1025.
    if (text.size() > kLongTextLimit) {
        return "[" + text.substr(0, kLongTextLimit) + "...]; length=" + std::to_string(text.size());
    }
    return "[" + text + "]";
}

}  // namespace

// ownsHandle is false for the predefined root keys, so the destructor leaves them open.
Registry::Registry(HKEY handle, bool ownsHandle, REGSAM viewFlags, std::string path)
    : handle_(handle), ownsHandle_(ownsHandle), viewFlags_(viewFlags), path_(std::move(path)) {}

// The source loses its handle and its ownership, so only one object closes the key.
Registry::Registry(Registry&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      ownsHandle_(std::exchange(other.ownsHandle_, false)),
      viewFlags_(other.viewFlags_),
      path_(std::move(other.path_)) {}

Registry& Registry::operator=(Registry&& other) noexcept {
    if (this != &other) {
        if (ownsHandle_) closeRegHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        ownsHandle_ = std::exchange(other.ownsHandle_, false);
        viewFlags_ = other.viewFlags_;
        path_ = std::move(other.path_);
    }
    return *this;
}

Registry::~Registry() {
    if (ownsHandle_) closeRegHandle(handle_);
}

std::string Registry::valuePath(const std::string& name) const { return path_ + "\\" + name; }

// Read fails for a missing key, while the other mode creates it along with missing parents. The
// child carries viewFlags_ on, so keys opened below it stay in the same registry view.
Registry Registry::open(const std::string& subkey, Mode mode) const {
    const std::string childPath = path_ + "\\" + subkey;
    HKEY key = nullptr;
    LONG status;
    if (mode == Mode::Read) {
        status = RegOpenKeyExA(handle_, subkey.c_str(), 0, KEY_READ | viewFlags_, &key);
    } else {
        status = RegCreateKeyExA(handle_, subkey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | viewFlags_,
                                 nullptr, &key, nullptr);
    }
    if (status != ERROR_SUCCESS) throwSystem("open key", childPath, status, MRX_HERE);
    return Registry(key, true, viewFlags_, childPath);
}

Registry Registry::open(const std::string& subkey, REGSAM access) const {
    const std::string childPath = path_ + "\\" + subkey;
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExA(handle_, subkey.c_str(), 0, access | viewFlags_, &key);
    if (status != ERROR_SUCCESS) throwSystem("open key", childPath, status, MRX_HERE);
    return Registry(key, true, viewFlags_, childPath);
}

// The first query asks just for the size. A 10-byte value makes the loop resize the buffer to 10
// and query again; should the value grow to 20 in between, ERROR_MORE_DATA brings the new size and
// another round. An empty value skips the loop and gives an empty vector.
std::vector<std::uint8_t> Registry::getValue(const std::string& name, DWORD* type) const {
    const ValueTarget target(*this, name, Purpose::Read);
    std::vector<std::uint8_t> buffer;
    DWORD valueType = REG_NONE;
    DWORD size = 0;
    LONG status = RegQueryValueExA(target.handle(), target.value(), nullptr, &valueType, nullptr, &size);
    while (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && size > buffer.size())) {
        buffer.resize(size);
        status = RegQueryValueExA(target.handle(), target.value(), nullptr, &valueType, buffer.data(), &size);
    }
    if (status != ERROR_SUCCESS) throwSystem("query value", target.path(), status, MRX_HERE);
    // Drops surplus bytes if the value shrank between the two queries.
    buffer.resize(size);
    if (type) *type = valueType;
    return buffer;
}

std::uint32_t Registry::getDword(const std::string& name) const {
    DWORD type = REG_NONE;
    const std::vector<std::uint8_t> data = getValue(name, &type);
    if (type != REG_DWORD) throwReason("query dword value", valuePath(name), "wrong type", MRX_HERE);
    if (data.size() != sizeof(std::uint32_t))
        throwReason("query dword value", valuePath(name), "wrong size", MRX_HERE);
    // The lowest byte comes first: 78 56 34 12 gives 0x12345678. Casting before the shift keeps a
    // high last byte out of the sign bit of an int.
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

std::string Registry::getString(const std::string& name) const {
    DWORD type = REG_NONE;
    const std::vector<std::uint8_t> data = getValue(name, &type);
    // REG_EXPAND_SZ is accepted, but names such as %PATH% stay unexpanded in the result.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        throwReason("query string value", valuePath(name), "wrong type", MRX_HERE);
    }
    std::string text(data.begin(), data.end());
    // Stored text need not end in a null, so one is removed only if present; further ones stay in
    // the string.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// The fallback covers a wrong type or a refused access as well as a missing value.
std::string Registry::getStringOrDefault(const std::string& name, const std::string& fallback) const {
    try {
        return getString(name);
    } catch (const std::exception&) {
        return fallback;
    }
}

std::vector<std::uint8_t> Registry::getBinary(const std::string& name) const {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data = getValue(name, &type);
    if (type != REG_BINARY) throwReason("query binary value", valuePath(name), "wrong type", MRX_HERE);
    return data;
}

// Uses the API directly rather than ValueTarget, whose open throws, since a missing key is an
// ordinary answer here. A failed open or query, a refused access included, gives false and leaves
// *type alone.
bool Registry::hasValue(const std::string& name, DWORD* type) const noexcept {
    const auto parts = splitValueName(name);
    HKEY key = handle_;
    HKEY opened = nullptr;
    if (!parts.first.empty()) {
        if (RegOpenKeyExA(handle_, parts.first.c_str(), 0, KEY_READ | viewFlags_, &opened) != ERROR_SUCCESS) {
            return false;
        }
        key = opened;
    }
    DWORD valueType = REG_NONE;
    DWORD size = 0;
    const LONG status = RegQueryValueExA(key, parts.second.c_str(), nullptr, &valueType, nullptr, &size);
    // Closed before the status is tested, so that both returns below release it; handle_ itself
    // stays open.
    if (opened) closeRegHandle(opened);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return false;
    if (type) *type = valueType;
    return true;
}

void Registry::setDword(const std::string& name, std::uint32_t value) const {
    const ValueTarget target(*this, name, Purpose::Write);
    const DWORD data = value;
    const LONG status = RegSetValueExA(target.handle(), target.value(), 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&data), sizeof(data));
    if (status != ERROR_SUCCESS) throwSystem("set dword value", target.path(), status, MRX_HERE);
    LOG_TRACE("Set [" << target.path() << "]=" << typeName(REG_DWORD) << "[" << value << "]");
}

void Registry::setString(const std::string& name, const std::string& text) const {
    const ValueTarget target(*this, name, Purpose::Write);
    // The size counts the terminating null, so "abc" is stored as 4 bytes.
    const LONG status =
        RegSetValueExA(target.handle(), target.value(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    if (status != ERROR_SUCCESS) throwSystem("set string value", target.path(), status, MRX_HERE);
    LOG_TRACE("Set [" << target.path() << "]=" << typeName(REG_SZ) << shownText(text));
}

void Registry::setBinary(const std::string& name, const void* bytes, std::size_t length) const {
    const ValueTarget target(*this, name, Purpose::Write);
    const LONG status = RegSetValueExA(target.handle(), target.value(), 0, REG_BINARY,
                                       static_cast<const BYTE*>(bytes), static_cast<DWORD>(length));
    if (status != ERROR_SUCCESS) throwSystem("set binary value", target.path(), status, MRX_HERE);
    LOG_TRACE("Set [" << target.path() << "]=" << typeName(REG_BINARY) << "[length=" << length << "]");
}

void Registry::deleteValue(const std::string& name) const {
    const ValueTarget target(*this, name, Purpose::Delete);
    const LONG status = RegDeleteValueA(target.handle(), target.value());
    if (status != ERROR_SUCCESS) throwSystem("delete value", target.path(), status, MRX_HERE);
    LOG_TRACE("Deleted [" << target.path() << "] value");
}

// For a missing value or key this gives the system code carried by the exception, such as
// ERROR_FILE_NOT_FOUND; ERROR_GEN_FAILURE stands for exceptions of other types.
LONG Registry::deleteValue(const std::string& name, const std::nothrow_t&) const noexcept {
    try {
        deleteValue(name);
        return ERROR_SUCCESS;
    } catch (const MrxError<SysError>& error) {
        return static_cast<LONG>(error.errorCode());
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}

std::vector<std::string> Registry::getSubkeyNames() const {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Set anew in each round, because RegEnumKeyExA replaces it with the length of the name
        // found.
        DWORD length = sizeof(name);
        const LONG status = RegEnumKeyExA(handle_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS)
            throwSystem("enum subkeys", valuePath(std::to_string(index + 1)), status, MRX_HERE);
        names.emplace_back(name, length);
    }
    return names;
}

const char* Registry::typeName(DWORD type) {
    // The position is the numeric type, REG_NONE = 0 to REG_QWORD = 11, so the order must not
    // change; 12 and above give "Unknown".
    static const char* const names[] = {"REG_NONE",
                                        "REG_SZ",
                                        "REG_EXPAND_SZ",
                                        "REG_BINARY",
                                        "REG_DWORD",
                                        "REG_DWORD_BIG_ENDIAN",
                                        "REG_LINK",
                                        "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST",
                                        "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST",
                                        "REG_QWORD"};
    return type < sizeof(names) / sizeof(names[0]) ? names[type] : "Unknown";
}

bool registryIs64BitSystem() {
    SYSTEM_INFO info;
    // Unlike GetSystemInfo, this reports the real processor to a 32-bit process on x64 Windows
    // too.
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

namespace {

// The suffix only marks the view in messages: HKLM32 where registryIs64BitSystem is true, plain
// HKLM elsewhere. The view itself comes from the flag, which is added to every open below the
// root.
const Registry& root(HKEY key, REGSAM view, const char* name, const char* viewSuffix) {
    // Leaked on purpose: the roots serve every static destructor too.
    const std::string path = std::string(name) + (viewSuffix && registryIs64BitSystem() ? viewSuffix : "");
    return *new Registry(key, false, view, path);
}

}  // namespace

// With no view flag, Windows chooses the view by the bitness of the process.
const Registry& registryHKLM = root(HKEY_LOCAL_MACHINE, 0, "HKLM", nullptr);
const Registry& registryHKLM32 = root(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "HKLM", "32");
const Registry& registryHKLM64 = root(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "HKLM", "64");
const Registry& registryHKCU = root(HKEY_CURRENT_USER, 0, "HKCU", nullptr);
const Registry& registryHKCU32 = root(HKEY_CURRENT_USER, KEY_WOW64_32KEY, "HKCU", "32");
const Registry& registryHKCU64 = root(HKEY_CURRENT_USER, KEY_WOW64_64KEY, "HKCU", "64");
const Registry& registryHKU = root(HKEY_USERS, 0, "HKU", nullptr);

LONG readRegistryText(HKEY key, const char* name, char* buffer, DWORD capacity, DWORD* length) noexcept {
    if (length) *length = 0;
    if (!buffer || capacity == 0) return ERROR_INVALID_PARAMETER;
    std::memset(buffer, 0, capacity);
    DWORD type = REG_NONE;
    DWORD size = capacity;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    const bool text = type == REG_SZ || type == REG_EXPAND_SZ;
    if (status != ERROR_SUCCESS) {
        std::memset(buffer, 0, capacity);
        if (status == ERROR_MORE_DATA && !text) return ERROR_FILE_NOT_FOUND;
        return status;
    }
    if (!text) {
        std::memset(buffer, 0, capacity);
        return ERROR_FILE_NOT_FOUND;
    }
    // The stored value may have no zero of its own: one that fills the buffer without one does not fit.
    const DWORD textLength = static_cast<DWORD>(strnlen(buffer, capacity));
    if (textLength == capacity) {
        std::memset(buffer, 0, capacity);
        return ERROR_MORE_DATA;
    }
    if (length) *length = textLength;
    return ERROR_SUCCESS;
}

LONG readRegistryDword(HKEY key, const char* name, DWORD& value) noexcept {
    value = 0;
    DWORD type = REG_NONE;
    DWORD stored = 0;
    DWORD size = sizeof(stored);
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
    if (status == ERROR_MORE_DATA) return ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) return status;
    if (type != REG_DWORD || size != sizeof(stored)) return ERROR_FILE_NOT_FOUND;
    value = stored;
    return ERROR_SUCCESS;
}
