#pragma once

// What one run of the installer keeps from phase to phase.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ExitCodes.h"
#include "Services.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"

namespace online {

// The own bundle: what this installer installs.
struct OwnBundle {
    static constexpr const char* kVersionText = "1.8.0_65-b17";
    int productType = 0;
    int architecture = 32;
    std::string builtInConfigAddress;
};

// Something the run took and must give back (COM, the installation flag, the downloader): the call
// that gives it back runs once, at the release() that the run's order asks for, or else when the
// owner is destroyed. Releasing what is not held does nothing.
class HeldResource {
  public:
    HeldResource() = default;
    explicit HeldResource(std::function<void()> giveBack) : giveBack_(std::move(giveBack)) {}
    // A give-back that throws here is logged: nothing may leave a destructor.
    ~HeldResource() {
        runLogged(MRX_SITE, [&] { release(); });
    }
    HeldResource(HeldResource&& other) noexcept : giveBack_(std::exchange(other.giveBack_, nullptr)) {}
    HeldResource& operator=(HeldResource&& other) {
        if (this != &other) {
            release();
            giveBack_ = std::exchange(other.giveBack_, nullptr);
        }
        return *this;
    }
    HeldResource(const HeldResource&) = delete;
    HeldResource& operator=(const HeldResource&) = delete;

    bool held() const noexcept { return static_cast<bool>(giveBack_); }
    void release() {
        if (auto giveBack = std::exchange(giveBack_, nullptr)) giveBack();
    }

  private:
    std::function<void()> giveBack_;
};

struct RunState {
    ExitCode exitCode = ExitCode::Success;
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
    // The staged copies of the checked files (PackageChecks::stage), empty until staged: what the
    // Windows Installer and the loader are given.
    std::string stagedRuntimePackage;
    std::string stagedAutoUpdatePackage;
    std::string stagedPartnerLibrary;
    std::vector<std::string> cleanupList;
    std::vector<InstalledRuntime> installedRuntimes;
    // Bookkeeping of the run itself. The closing steps give the resources back in their order; were a
    // run to leave one held, its owner gives it back in the reverse of this one.
    HeldResource com;          // held when COM was initialised
    HeldResource installFlag;  // held while this run holds the installation flag
    HeldResource downloader;   // held from the download's start until the download objects are destroyed
    bool downloadStarted = false;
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
