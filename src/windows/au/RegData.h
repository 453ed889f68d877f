#pragma once

#include <cstdint>
#include <optional>

#include "registry/Registry.h"

// Where and in which form the auto-update component keeps its settings, all in the 32-bit view of
// HKEY_LOCAL_MACHINE. The layout decides both: the current one (components 2.8.0.0 and later, and
// everything the installer writes) keeps the checker's values under "...\Policy\qucheck" with the
// schedule protected; the legacy one keeps everything under "...\Policy" as plain numbers.
namespace au {

enum class Layout : std::int32_t { Legacy = 0, Current = 1 };

// One registry value of the settings.
struct ValueDescriptor {
    const char* name;
    int location;  // 0 policy key, 1 checker policy key
    int form;      // 0 plain number, 1 protected number
};

namespace values {
constexpr ValueDescriptor kFrequency{"Frequency", 1, 1};
constexpr ValueDescriptor kUpdateSchedule{"UpdateSchedule", 1, 1};
constexpr ValueDescriptor kUpdateMin{"UpdateMin", 1, 1};
constexpr ValueDescriptor kNotifyDownload{"NotifyDownload", 1, 0};
constexpr ValueDescriptor kNotifyInstall{"NotifyInstall", 1, 0};
}  // namespace values

constexpr const char* kPolicyKey = "SOFTWARE\\Quillworks\\Quill Update\\Policy";
constexpr const char* kCheckerPolicyKey = "SOFTWARE\\Quillworks\\Quill Update\\Policy\\qucheck";

// The settings of one layout, with one key for reading and one for writing per location, each opened
// (for writing, created) on first use and kept until destruction. One thread at a time.
class RegData {
  public:
    explicit RegData(Layout layout) : layout_(layout) {}
    Layout layout() const noexcept { return layout_; }

    // The value as a 32-bit number. Logs "getValue(DWORD) failed: ..." and rethrows any failure
    // (missing value, wrong type, undecodable or foreign protected data, wrong size).
    std::uint32_t getValue(const ValueDescriptor& descriptor);
    // Writes the value in the layout's form. Logs "setValue(DWORD) failed: ..." and rethrows.
    void setValue(const ValueDescriptor& descriptor, std::uint32_t value);

    // The registry path a descriptor's value lives under in this layout; throws std::logic_error
    // "unknown reg location" for a location other than 0 and 1.
    const char* keyPath(int location) const;

  private:
    const Registry& key(int location, bool forWriting);
    int form(const ValueDescriptor& descriptor) const;

    Layout layout_;
    std::optional<Registry> keys_[2][2];  // [location][for writing]
};

}  // namespace au
