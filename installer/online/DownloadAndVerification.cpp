// The background download behind the welcome screen, the configuration document's values, and the
// checks of what arrived.
#include <algorithm>
#include <iterator>
#include <optional>

#include "ExitCodes.h"
#include "RunSequence.h"
#include "RunText.h"
#include "address/AddressForLog.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

namespace {

constexpr std::size_t kAddressBuffer = 255;  // the registry and the pings keep 255 characters
constexpr int kDevelopmentKit = 1;

// The failures whose message the user sees in a box before the run ends.
bool isShownFailure(ExitCode exitCode) {
    static const ExitCode kShown[] = {ExitCode::SilentDownloadFailed,     ExitCode::DownloadFailed,
                                      ExitCode::UncompressFailed,         ExitCode::RetiredDownloadFailure68,
                                      ExitCode::RetiredDownloadFailure69, ExitCode::RetiredDownloadFailure70};
    return std::find(std::begin(kShown), std::end(kShown), exitCode) != std::end(kShown);
}

}  // namespace

// The runtime package and the auto-update package always, the partner library when offers are on,
// the banner for interactive runs in other languages. A file this build does not support is left
// out; for the two packages that is an error the checks after the download report.
void RunSequence::buildDownloadList() {
    const auto add = [&](const PackageName& package, bool vital, bool partner, bool required) {
        if (!package.supported || package.name.empty()) {
            if (required) LOG_ERROR("required " << package.name << " is not supported");
            return false;
        }
        state_.downloadList.push_back(
            DownloadRequest{package.name, s_.files.localPath(package.name), vital, partner});
        return true;
    };
    const PackageName runtime = s_.files.runtimePackage();
    if (add(runtime, true, false, true)) {
        state_.runtimePackage = runtime.name;
        // The runtime package is the largest by far, and its decoding would otherwise wait for the
        // whole transfer; the small ones are decoded after their checks, one at a time, which keeps
        // the memory of a single decoder. A download-only run keeps the package compressed.
        state_.downloadList.back().decodeWhileArriving = !state_.downloadOnly;
    }
    if (state_.sponsors) {
        const PackageName library = s_.files.partnerLibrary();
        if (add(library, false, true, false)) {
            state_.partnerLibrary = library.name;
        } else {
            state_.sponsors = false;
        }
    }
    const PackageName autoUpdate = s_.files.autoUpdatePackage();
    if (add(autoUpdate, true, false, true)) state_.autoUpdatePackage = autoUpdate.name;
    if (!state_.silent && !state_.locale.isEnglish())
        add(PackageName{s_.files.bannerName(state_.locale), true}, false, false, false);
}

RunSequence::Next RunSequence::startDownloadAndWelcome() {
    buildDownloadList();
    s_.downloader.start(state_.configAddress, state_.locale, !state_.silent, state_.downloadList);
    state_.downloadStarted = true;
    state_.downloader = HeldResource([&downloader = s_.downloader] { downloader.destroy(); });
    if (!state_.silent) {
        bool changeFolder = false;
        DialogResult welcome = s_.screens.welcome(changeFolder);
        if (welcome == DialogResult::NotShown) {
            if (!installWithDefaultsInstead("Welcome")) {
                destroyDownloadObjects();
                state_.exitCode = ExitCode::DownloadCancelled;
                return Next::CloseAndReturn;
            }
            welcome = DialogResult::Next;
            changeFolder = false;
        }
        if (welcome != DialogResult::Next) {
            LOG_INFO("The user cancelled from Welcome dialog.");
            destroyDownloadObjects();
            state_.exitCode = ExitCode::Success;
            return Next::CloseAndReturn;
        }
        state_.changeFolder = changeFolder;
    }
    return Next::Continue;
}

// Waits for the download and takes the configuration document's values; a failed or cancelled
// download ends the run here.
RunSequence::Next RunSequence::finishDownload() {
    if (!state_.silent && s_.downloader.hasPendingJobs()) s_.downloader.showDownloadDialog();
    state_.download = s_.downloader.waitForCompletion();
    handOverArrivals();
    for (const auto& path : state_.download.downloadedPaths) state_.cleanupList.push_back(path);
    const ExitCode failed = state_.silent ? ExitCode::SilentDownloadFailed : ExitCode::DownloadFailed;
    std::optional<ExitCode> failure;
    switch (state_.download.kind) {
        case DownloadOutcome::Kind::DownloadingError:
            failure = failed;
            state_.message =
                "Download failed: from=" + address::withoutCredentials(state_.download.failedUrl) +
                ", to=" + state_.download.failedPath;
            LOG_ERROR(state_.message);
            state_.failedErrorId = state_.download.errorId;
            state_.failedErrorDetail = state_.download.errorDetail;
            break;
        case DownloadOutcome::Kind::ConfigParsingError:
            failure = failed;
            state_.message = "Invalid configuration file syntax: from=" +
                             address::withoutCredentials(state_.configAddress);
            LOG_ERROR(state_.message);
            break;
        case DownloadOutcome::Kind::Cancelled:
            failure = ExitCode::DownloadCancelled;
            state_.message = "Download Cancelled by User";
            LOG_INFO(state_.message);
            break;
        case DownloadOutcome::Kind::Completed:
            break;
    }
    if (!failure) {
        takeConfiguration();
    } else if (state_.download.kind != DownloadOutcome::Kind::ConfigParsingError) {
        // The document arrived before the packages failed or were cancelled: its ping address
        // still lets the failure be reported.
        takePingSettings();
    }
    if (state_.silent && state_.download.config.ignoreNbi && state_.downloadOnly) {
        releaseInstallFlag();
        destroyDownloadObjects();
        state_.exitCode = ExitCode::Success;
        return Next::ReturnWithoutClosing;
    }
    state_.pingSettings.countryCode = s_.registry.storePingSettings(state_.pingSettings);
    if (failure) return endWithDownloadFailure(*failure, CheckError::None);
    return Next::Continue;
}

// The message box for the failures the user is shown, the failure ping and the end of the download
// objects. Only a transfer that failed has a download error to report; a file that arrived but failed
// its check reports the check's error (901 for a digest that does not match).
RunSequence::Next RunSequence::endWithDownloadFailure(ExitCode code, CheckError checkError) {
    state_.exitCode = code;
    if (!state_.silent && isShownFailure(code)) showError(state_.message);
    const bool fromDownload = state_.download.kind == DownloadOutcome::Kind::DownloadingError;
    sendPing('A', code, fromDownload ? state_.failedErrorId : static_cast<int>(checkError),
             fromDownload ? state_.failedErrorDetail : 0);
    destroyDownloadObjects();
    return Next::CloseAndReturn;
}

// The files the run checks keep the holds they arrived with, so that their digests need no second
// read; any other (the banner, which the page opens by its address) is let go at once. This happens
// whatever the outcome, so that no hold outlives the checks' own.
void RunSequence::handOverArrivals() {
    std::vector<ArrivedFile> checked;
    for (auto& file : state_.download.arrived) {
        for (const std::string* name :
             {&state_.runtimePackage, &state_.autoUpdatePackage, &state_.partnerLibrary}) {
            const DownloadRequest* request = name->empty() ? nullptr : findRequest(*name);
            if (request && request->localPath == file.localPath) {
                checked.push_back(std::move(file));
                break;
            }
        }
    }
    state_.download.arrived.clear();
    s_.checks.takeArrivals(std::move(checked));
}

void RunSequence::takePingSettings() {
    PingSettings& process = state_.pingSettings;
    const InstallerConfig& config = state_.download.config;
    // An address that does not fit its 255 characters is not taken rather than cut.
    if (config.postStatus.size() <= kAddressBuffer) process.postStatusAddress = config.postStatus;
    if (bundle_.productType != kDevelopmentKit)
        process.pingsEnabled = !config.postStatus.empty() && config.postStatus != "0";
    if (!process.pingsEnabled) s_.registry.setPolicyValue(std::nullopt, "PostStatusUrl");
    process.countryLookupAddress = truncated(config.countryLookup, kAddressBuffer);
}

// The partner preference, the ping settings and the document's online options in the MSI command
// line: for the auto-update methods they replace the command line (unless "-no_override"), for every
// other method they go in front of it.
void RunSequence::takeConfiguration() {
    const InstallerConfig& config = state_.download.config;
    if (!s_.options.isSet("SPONSORPREF")) state_.partnerPreference = config.sponsorPreference;
    takePingSettings();
    const bool autoUpdateMethod = isAutoUpdateMethod(state_.pingSettings.installMethod);
    if (autoUpdateMethod && state_.msiCommandLine.size() > 1) {
        if (!s_.options.isSet("-no_override")) state_.msiCommandLine = config.onlineOptions;
    } else {
        state_.msiCommandLine = " " + config.onlineOptions + state_.msiCommandLine;
    }
    if (autoUpdateMethod) state_.msiCommandLine = " REBOOT=ReallySuppress " + state_.msiCommandLine;
}

// Checks and un-compresses what was downloaded; a failure sends the failure ping and ends the run.
RunSequence::Next RunSequence::verifyDownload() {
    const DownloadRequest* runtime = findRequest(state_.runtimePackage);
    const DownloadRequest* autoUpdate = findRequest(state_.autoUpdatePackage);
    if (!state_.silent && !state_.locale.isEnglish()) {
        const std::string banner = s_.files.bannerName(state_.locale);
        if (!state_.download.isDone(banner)) {
            state_.downloadList.erase(std::remove_if(state_.downloadList.begin(), state_.downloadList.end(),
                                                     [&](const auto& r) { return r.name == banner; }),
                                      state_.downloadList.end());
            runtime = findRequest(state_.runtimePackage);
            autoUpdate = findRequest(state_.autoUpdatePackage);
        }
    }
    if (runtime) {
        const std::string& folder = state_.download.config.msiUrl;
        LOG_TRACE("Msi file from URL=" << address::withoutCredentials(folder + "/" + runtime->name)
                                       << ", downloaded to=" << runtime->localPath);
    }
    state_.sponsors = state_.sponsors && state_.download.isDone(state_.partnerLibrary);
    // A check that failed: its message for the box, then the end of the run. The records are written
    // here, so that they carry this function's name.
    const auto failedCheck = [&](ExitCode code, CheckError error, std::string message) {
        state_.message = std::move(message);
        return endWithDownloadFailure(code, error);
    };
    if (!runtime) {
        std::string message = "required " + s_.files.runtimePackage().name + " is not supported";
        LOG_ERROR("!IsFileDownloaded");
        return failedCheck(ExitCode::DownloadFailed, CheckError::None, std::move(message));
    }
    if (CheckOutcome checked = s_.checks.isFileDownloaded(*runtime); !checked.passed()) {
        LOG_ERROR("!IsFileDownloaded");
        return failedCheck(ExitCode::DownloadFailed, checked.error, std::move(checked.message));
    }
    if (!autoUpdate) {
        std::string message = "required " + s_.files.autoUpdatePackage().name + " is not supported";
        LOG_ERROR("!IsFileDownloaded for au.msi");
        return failedCheck(ExitCode::DownloadFailed, CheckError::None, std::move(message));
    }
    if (CheckOutcome checked = s_.checks.isFileDownloaded(*autoUpdate); !checked.passed()) {
        LOG_ERROR("!IsFileDownloaded for au.msi");
        return failedCheck(ExitCode::DownloadFailed, checked.error, std::move(checked.message));
    }
    if (CheckOutcome checked = s_.checks.uncompressDownloadedFile(*autoUpdate); !checked.passed()) {
        LOG_ERROR("UncompressDownloadedFiles failed when uncompressing Auto Update MSI");
        return failedCheck(ExitCode::UncompressFailed, checked.error, std::move(checked.message));
    }
    if (!state_.downloadOnly) {
        if (CheckOutcome checked = s_.checks.uncompressDownloadedFile(*runtime); !checked.passed()) {
            LOG_ERROR("UncompressDownloadedFile failed for 32-bit QVM MSI");
            return failedCheck(ExitCode::UncompressFailed, checked.error, std::move(checked.message));
        }
        // From here on the packages are used by path, by other processes: only the staged copies.
        state_.stagedRuntimePackage = s_.checks.stage(*runtime);
        state_.stagedAutoUpdatePackage = s_.checks.stage(*autoUpdate);
    }
    if (state_.sponsors) checkPartnerLibrary();
    if (state_.downloadOnly) {
        releaseInstallFlag();
        destroyDownloadObjects();
        return Next::ReturnWithoutClosing;
    }
    const IntegrityResult signature =
        s_.checks.checkFileIntegrity(state_.stagedRuntimePackage, state_.download.config.msiUrl);
    if (signature != IntegrityResult::Trusted) {
        state_.exitCode = exitCodeFromIntegrity(signature);
        sendPing('B', state_.exitCode, 0, 0);
        destroyDownloadObjects();
        return Next::CloseAndReturn;
    }
    // The method comes from the command line and goes onto the Windows Installer's: quoted, so a blank
    // cannot add a property, and refused when it holds a quote of its own.
    const auto& method = state_.pingSettings.installMethod;
    if (state_.pingSettings.pingsEnabled && method.size() > 1) {
        if (method.find('"') == std::string::npos) {
            state_.msiCommandLine += " METHOD=\"" + method + "\" ";
        } else {
            LOG_ERROR("The install method " << method << " holds a quote; METHOD is not passed");
        }
    }
    destroyDownloadObjects();
    return Next::Continue;
}

// The partner library must match the document's digest, un-compress and carry a good signature (checked
// on its staged copy, which is what the loader gets); a library that fails, or cannot even be read or
// staged, only turns the offer off.
void RunSequence::checkPartnerLibrary() {
    const DownloadRequest* library = findRequest(state_.partnerLibrary);
    state_.spStatus = 0;
    const bool checked = runLogged(MRX_SITE, [&] {
        if (!library || s_.checks.hashSha256(library->localPath) != state_.download.config.sponsorInfo) {
            state_.spStatus = -30;
            LOG_WARNING("Invalid SP DLL checksum. Disabling SP.");
        } else if (!s_.checks.uncompressDownloadedFile(*library).passed()) {
            state_.spStatus = -31;
            LOG_WARNING("Uncompressing SP DLL failure.Disabling SP.");
        } else if (s_.checks.checkFileIntegrity(state_.stagedPartnerLibrary = s_.checks.stage(*library),
                                                std::string()) != IntegrityResult::Trusted) {
            state_.spStatus = -32;
            LOG_WARNING("SP Integration failure. Disabling SP.");
        }
    });
    if (!checked) state_.spStatus = -30;
    if (state_.spStatus != 0) state_.sponsors = false;
}

}  // namespace online
