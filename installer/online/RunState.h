#pragma once

// What one run of the installer keeps from phase to phase.

#include <optional>
#include <string>
#include <vector>

#include "Services.h"

namespace online {

// The own bundle: what this installer installs.
struct OwnBundle {
    static constexpr const char* kVersionText = "1.8.0_65-b17";
    int productType = 0;
    int architecture = 32;
    std::string builtInConfigAddress;
};

struct RunState {
    int exitCode = 0;
    bool silent = false;
    bool downloadOnly = false;
    bool showUsage = false;
    bool showVerify = true;
    bool familyUpgrade = false;
    bool sponsors = false;
    UiLocale locale;
    std::string configAddress;
    std::string msiCommandLine = " ";
    std::string transformsOption;
    std::string installDirectory;
    std::string caption;
    std::string architectureLabel = "32bit";
    std::string oldVersion;
    std::string auVersion = "XX";
    int spStatus = -1;
    int auStatus = -99;
    bool changeFolder = false;
    DialogResult dialogStatus = DialogResult::None;
    int offerResult = 0;
    // From the command line, else from the configuration document.
    std::string partnerPreference;
    PingSettings pingSettings;
    int msiStatusError = 0;
    int msiStatusExtendedError = 0;
    std::string deployStatus = "YY";
    std::optional<InstalledRuntime> installedRuntime;
    std::vector<DownloadRequest> downloadList;
    // Names in the download list; empty when the file is not supported (or, for the partner
    // library, not wanted).
    std::string runtimePackage;
    std::string autoUpdatePackage;
    std::string partnerLibrary;
    std::vector<std::string> cleanupList;
    std::vector<InstalledRuntime> installedRuntimes;
    // Bookkeeping of the run itself.
    bool comInitialized = false;
    bool flagAcquired = false;
    bool downloadStarted = false;
    bool downloaderAlive = false;
    // The Windows Installer has installed the runtime: from here on no failure may turn the run
    // into an internal error.
    bool installationSucceeded = false;
    std::string message;
    int failedErrorId = 0;
    int failedErrorDetail = 0;
    DownloadOutcome download;
    RemovalData removal;
    std::string programPath;
};

}  // namespace online
