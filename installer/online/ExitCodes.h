#pragma once

// How a run ended, as the process exit code, and the only ways a subsystem's result becomes one.
// Negative values are the installer's own; other values are statuses passed through (the Windows
// Installer's, a registry error, a signature verdict this build does not name). docs/exit-codes.md
// lists every code with its meaning, and a test keeps it in step with kExitCodes.
// No Windows header: the run sequence builds natively.

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "errors/TextStream.h"

#include "msi/MsiStatus.h"

namespace online {

// Administrators' scripts compare these values: a value never changes and is never reused, and a new
// code is added at the end, here, in kExitCodes and in exitCodeName. A code nothing produces any more
// is kept, marked retired.
enum class ExitCode : std::int32_t {
    Success = 0,               // installed; welcome cancelled; a test switch; newer build present; -download
    Blocked = -1,              // another installer runs, reinstall refused, flag or configuration unavailable
    Usage = -2,                // "/h", an invalid "/installurl", or the user left in the partner offer
    LowDiskSpace = -3,         // less than 15 MiB free for the downloads
    SignatureNotTrusted = -4,  // the runtime package's signer was refused when the user was asked
    SignatureFailed = -5,      // the runtime package's signature failed its check
    FolderCancelled = -20,     // the destination-folder screen was cancelled
    SilentDownloadFailed = -62,  // silent: a package download failed or the document did not parse
    DownloadFailed = -63,        // interactive download failure; any run: a package is missing
    UncompressFailed = -64,      // un-compressing "au.msi" or the runtime package failed
    DownloadCancelled = -65,     // the user cancelled the download
    // Retired download-phase failures: nothing produces them any more, but they are still shown with
    // the message box like the three above, so a code reaching that step is never silent.
    RetiredDownloadFailure68 = -68,  // retired
    RetiredDownloadFailure69 = -69,  // retired
    RetiredDownloadFailure70 = -70,  // retired
    OptionsFailed = -80,             // loading the options failed
    ExportFailed = -81,              // saving the runtime settings before the installation failed
    InternalError = -90,             // an unexpected exception ended the run
};

// Every named code, in the order above.
inline constexpr ExitCode kExitCodes[] = {
    ExitCode::Success,
    ExitCode::Blocked,
    ExitCode::Usage,
    ExitCode::LowDiskSpace,
    ExitCode::SignatureNotTrusted,
    ExitCode::SignatureFailed,
    ExitCode::FolderCancelled,
    ExitCode::SilentDownloadFailed,
    ExitCode::DownloadFailed,
    ExitCode::UncompressFailed,
    ExitCode::DownloadCancelled,
    ExitCode::RetiredDownloadFailure68,
    ExitCode::RetiredDownloadFailure69,
    ExitCode::RetiredDownloadFailure70,
    ExitCode::OptionsFailed,
    ExitCode::ExportFailed,
    ExitCode::InternalError,
};

constexpr bool isRetired(ExitCode code) noexcept {
    return code == ExitCode::RetiredDownloadFailure68 || code == ExitCode::RetiredDownloadFailure69 ||
           code == ExitCode::RetiredDownloadFailure70;
}

// The enumerator's name; null for a passed-through value. No default: the compiler names a code
// added above and left out here.
constexpr const char* exitCodeName(ExitCode code) noexcept {
    switch (code) {
        case ExitCode::Success:
            return "Success";
        case ExitCode::Blocked:
            return "Blocked";
        case ExitCode::Usage:
            return "Usage";
        case ExitCode::LowDiskSpace:
            return "LowDiskSpace";
        case ExitCode::SignatureNotTrusted:
            return "SignatureNotTrusted";
        case ExitCode::SignatureFailed:
            return "SignatureFailed";
        case ExitCode::FolderCancelled:
            return "FolderCancelled";
        case ExitCode::SilentDownloadFailed:
            return "SilentDownloadFailed";
        case ExitCode::DownloadFailed:
            return "DownloadFailed";
        case ExitCode::UncompressFailed:
            return "UncompressFailed";
        case ExitCode::DownloadCancelled:
            return "DownloadCancelled";
        case ExitCode::RetiredDownloadFailure68:
            return "RetiredDownloadFailure68";
        case ExitCode::RetiredDownloadFailure69:
            return "RetiredDownloadFailure69";
        case ExitCode::RetiredDownloadFailure70:
            return "RetiredDownloadFailure70";
        case ExitCode::OptionsFailed:
            return "OptionsFailed";
        case ExitCode::ExportFailed:
            return "ExportFailed";
        case ExitCode::InternalError:
            return "InternalError";
    }
    return nullptr;
}

// Every entry of kExitCodes is a named code, and none is there twice.
namespace detail {
constexpr bool eachListedOnce() {
    constexpr auto count = sizeof(kExitCodes) / sizeof(kExitCodes[0]);
    for (std::size_t i = 0; i < count; ++i) {
        if (!exitCodeName(kExitCodes[i])) return false;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (kExitCodes[i] == kExitCodes[j]) return false;
        }
    }
    return true;
}
}  // namespace detail
static_assert(detail::eachListedOnce(), "kExitCodes lists each named code once");

// The number the process ends with; only the process's exit, the pings and the log records take it.
constexpr std::int32_t exitCodeValue(ExitCode code) noexcept { return static_cast<std::int32_t>(code); }

// Log records print the number.
inline TextStream& operator<<(TextStream& out, ExitCode code) { return out << exitCodeValue(code); }
// And so do test assertions.
inline std::ostream& operator<<(std::ostream& out, ExitCode code) { return out << exitCodeValue(code); }

// The publisher-signature check's verdict (CheckFileIntegrity).
enum class IntegrityResult : std::int32_t {
    Trusted = 0,
    NotTrusted = -4,  // the trust provider answered TRUST_E_SUBJECT_NOT_TRUSTED
    Failed = -5,      // any other failure
};

// A registry operation's answer: a Windows system error code, None for success.
enum class RegistryError : std::int32_t {
    None = 0,
};

// The Windows Installer's status: the installed answers (a restart asked for or started included)
// end the run as Success, every other status is passed through as it came.
constexpr ExitCode exitCodeFromMsiStatus(msi::MsiStatus status) noexcept {
    return msi::isInstalled(status) ? ExitCode::Success : static_cast<ExitCode>(msi::statusValue(status));
}

// The signature verdict: its own codes, and a verdict this build does not name passed through.
constexpr ExitCode exitCodeFromIntegrity(IntegrityResult result) noexcept {
    switch (result) {
        case IntegrityResult::Trusted:
            return ExitCode::Success;
        case IntegrityResult::NotTrusted:
            return ExitCode::SignatureNotTrusted;
        case IntegrityResult::Failed:
            return ExitCode::SignatureFailed;
    }
    return static_cast<ExitCode>(static_cast<std::int32_t>(result));
}

// Clearing the Windows Installer status before the installation: the registry error passed through.
constexpr ExitCode exitCodeFromRegistryError(RegistryError error) noexcept {
    return static_cast<ExitCode>(static_cast<std::int32_t>(error));
}

}  // namespace online
