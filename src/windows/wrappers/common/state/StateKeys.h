#pragma once

// Keys and values the installer shares with the runtime package, the update checker and scheduler
// and the partner library. All under HKEY_LOCAL_MACHINE in the process's default view unless noted.
namespace state {

constexpr const char* kMakerKey = "SOFTWARE\\Quillworks";
constexpr const char* kPolicyKey =
    "SOFTWARE\\Quillworks\\Quill Update\\Policy";  // also per user and per hive
constexpr const char* kMetricsKey = "Software\\QvmMetrics";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";  // 32-bit view
constexpr const char* kSilentInstallSubkey = "SilentInstall";
constexpr const char* kSchedulerValue = "HelionQuillUpdateSched";
constexpr const char* kSchedulerRelativePath = "Quill\\Quill Update\\qusched.exe";

// The runtime package's key for the installer's own version.
const char* runtimeMsiKey();

}  // namespace state
