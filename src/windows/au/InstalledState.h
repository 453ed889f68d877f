#pragma once

#include <cstdint>
#include <string>

#include "version/Version.h"

namespace au {

// Fixed facts of the auto-update component.
constexpr const char* kProductCode = "{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}";
constexpr const char* kBundledVersion = "2.8.65.17";
constexpr const char* kFirstCurrentLayoutVersion = "2.8.0.0";
constexpr const char* kFolderRelativePath = "Quill\\Quill Update";
constexpr const char* kVersionFallback = "SOFTWARE\\Quillworks\\Auto Update\\AUVersion";

// The installed component as detected.
struct InstalledState {
    static constexpr std::int32_t kNone = 0;        // nothing found, or detection failed
    static constexpr std::int32_t kComplete = 1;    // found with its three programs
    static constexpr std::int32_t kIncomplete = 2;  // found, a program missing

    VersionDetails::FourPartVersion version;
    std::int32_t state = kNone;

    // The installed product's cached package first, the registry value when that yields nothing.
    // Never throws; every failure reads as kNone.
    static InstalledState detect();
    // The state for a version text: kNone when it does not parse, else whether the three programs
    // are in `folder` (at most one WARNING, for the first one missing).
    static InstalledState fromVersionText(const std::string& text, const std::string& folder);
    // The component's folder under the 32-bit common program files.
    static std::string folder();
};

}  // namespace au
