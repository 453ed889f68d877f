#pragma once

// How a run ended, as the process exit code. Positive values are Windows Installer statuses passed
// through; the README lists every code with its meaning.
namespace exitcode {

constexpr int kSuccess = 0;
constexpr int kBlocked = -1;  // another installer runs, reinstall refused, flag or config unavailable
constexpr int kUsage = -2;    // "/h", an invalid "/installurl", or the partner offer left
constexpr int kLowDiskSpace = -3;
constexpr int kFolderCancelled = -20;
constexpr int kSilentDownloadFailed = -62;
constexpr int kDownloadFailed = -63;
constexpr int kUncompressFailed = -64;
constexpr int kDownloadCancelled = -65;
constexpr int kOptionsFailed = -80;
constexpr int kExportFailed = -81;   // saving the runtime settings before the installation failed
constexpr int kInternalError = -90;  // an unexpected exception ended the run

}  // namespace exitcode
