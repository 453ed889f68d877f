#pragma once

// How a run ended, as the process exit code. Negative values are the installer's own; positive
// values are Windows Installer statuses passed through. The values are stable: administrators'
// scripts compare them. The README lists every code with its meaning.
namespace exitcode {

constexpr int kSuccess = 0;   // installed; welcome cancelled; a test switch; newer build present; -download
constexpr int kBlocked = -1;  // another installer runs, reinstall refused, flag or configuration unavailable
constexpr int kUsage = -2;    // "/h", an invalid "/installurl", or the user left in the partner offer
constexpr int kLowDiskSpace = -3;
constexpr int kFolderCancelled = -20;
constexpr int kSilentDownloadFailed = -62;  // silent: a package download failed or the document did not parse
constexpr int kDownloadFailed = -63;        // interactive download failure; any run: a package is missing
constexpr int kUncompressFailed = -64;
constexpr int kDownloadCancelled = -65;
// Retired download-phase failures: nothing produces them any more, but they are still shown with the
// message box like the three above, so a code reaching that step is never silent.
constexpr int kRetiredDownloadFailure68 = -68;
constexpr int kRetiredDownloadFailure69 = -69;
constexpr int kRetiredDownloadFailure70 = -70;
constexpr int kOptionsFailed = -80;
constexpr int kExportFailed = -81;   // saving the runtime settings before the installation failed
constexpr int kInternalError = -90;  // an unexpected exception ended the run

}  // namespace exitcode

// Windows Installer statuses the run treats specially.
namespace msistatus {

constexpr int kSuccess = 0;
constexpr int kUserExit = 1602;
constexpr int kFatalError = 1603;
constexpr int kRebootInitiated = 1641;  // success; ExecuteInstallation reports it as 0
constexpr int kRebootRequired = 3010;   // success; ExecuteInstallation reports it as 0

}  // namespace msistatus
