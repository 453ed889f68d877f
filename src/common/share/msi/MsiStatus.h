#pragma once

// Windows Installer statuses by name. They come back from the Windows Installer, from the installer's
// own code that answers in its terms, and go on into the exit code and the pings; a status without a
// name here (1722, say) is carried in the same type as it came. No Windows header: the run sequence
// builds natively.

namespace msi {

enum class MsiStatus : int {
    Success = 0,
    UserExit = 1602,         // the user cancelled the installation
    FatalError = 1603,       // also the installer's own failure around the Windows Installer
    ProductVersion = 1638,   // another version of the product is already installed
    RebootInitiated = 1641,  // success: the package started a restart
    RebootRequired = 3010,   // success: the package needs a restart
};

// The status as the number the Windows Installer and the pings use.
constexpr int statusValue(MsiStatus status) noexcept { return static_cast<int>(status); }

// 0, 1641 and 3010: the package is installed.
constexpr bool isInstalled(MsiStatus status) noexcept {
    return status == MsiStatus::Success || status == MsiStatus::RebootInitiated ||
           status == MsiStatus::RebootRequired;
}

}  // namespace msi
