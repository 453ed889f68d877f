#include "RunSequence.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "ExitCodes.h"
#include "errors/MrxError.h"
#include "ProcessValues.h"
#include "log/Logger.h"

namespace online {

namespace {

constexpr unsigned kInventoryFilter = 0x31;
constexpr std::size_t kTextBuffer = 2047;  // 2048-character buffers keep 2047 characters
constexpr const char* kPartnerLibrary = "quill_sp.dll";
constexpr const char* kAutoUpdatePackage = "au.msi";

// String ids of the messages the run shows.
enum StringId {
    kInProgressCaption = 118,
    kInProgressText = 119,
    kUnsupportedOsText = 120,
    kUsageText = 2003,
    kErrorCaption = 2004,
    kUnableToDownload = 2005,
    kWarningCaption = 2006,
    kDiskSpaceDetail = 2022,
    kDiskSpaceText = 2024,
    kConnectionHelp = 2029,
};

// Puts `argument` in place of the first "%s" (and "%%" becomes "%"). Resource texts are not handed
// to printf, so a translation with a stray specifier cannot read beyond its arguments.
std::string substitute(const std::string& format, const std::string& argument) {
    std::string result;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                result += argument;
                used = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

std::string truncated(const std::string& text, std::size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value that follows `key` in a command line, up to the next blank (quotes removed).
std::string valueAfter(const std::string& commandLine, const std::string& key, std::size_t limit) {
    const auto at = commandLine.find(key);
    if (at == std::string::npos) return std::string();
    std::size_t begin = at + key.size();
    std::string value;
    if (begin < commandLine.size() && commandLine[begin] == '"') {
        const auto end = commandLine.find('"', begin + 1);
        value = commandLine.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    } else {
        const auto end = commandLine.find(' ', begin);
        value = commandLine.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return truncated(value, limit);
}

}  // namespace

ProcessValues& processValues() {
    static ProcessValues values;
    return values;
}

bool isAutoUpdateMethod(const std::string& installMethod) {
    const std::string method = lowerCase(installMethod);
    return method == "qau" || method == "qau-m";
}

std::string firstArgument(const std::wstring& commandLine) {
    std::string narrow;
    for (wchar_t c : commandLine) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    std::size_t begin = narrow.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    if (narrow[begin] == '"') {
        const auto end = narrow.find('"', begin + 1);
        return narrow.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }
    const auto end = narrow.find_first_of(" \t", begin);
    return narrow.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

RunSequence::RunSequence(Services& services, OwnBundle bundle) : s_(services), bundle_(bundle) {}

int RunSequence::run(const std::wstring& commandLine) {
    try {
        for (auto phase : {&RunSequence::startUp}) {
            const Next next = (this->*phase)(commandLine);
            if (next == Next::ReturnWithoutClosing) return endWithoutClosing();
            if (next == Next::CloseAndReturn) return closingSteps();
        }
        for (auto phase :
             {&RunSequence::readOptions, &RunSequence::handleTestSwitches, &RunSequence::checkBeforeDownload,
              &RunSequence::startDownloadAndWelcome, &RunSequence::finishDownload,
              &RunSequence::verifyDownload, &RunSequence::screensAndPartnerOffer,
              &RunSequence::prepareInstallation, &RunSequence::install}) {
            const Next next = (this->*phase)();
            if (next == Next::ReturnWithoutClosing) return endWithoutClosing();
            if (next == Next::CloseAndReturn) return closingSteps();
        }
        afterInstallation();
        return closingSteps();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return endAfterException();
}

std::string RunSequence::text(int stringId) { return s_.screens.loadString(stringId, state_.locale); }

void RunSequence::showError(const std::string& message, bool taskModal) {
    s_.screens.messageBox(message, state_.caption.empty() ? text(kErrorCaption) : state_.caption,
                          MessageIcon::Error, taskModal);
}

// Steps 1 to 10: start-up and option loading.
RunSequence::Next RunSequence::startUp(const std::wstring& commandLine) {
    state_.programPath = firstArgument(commandLine);
    s_.platform.clearDllSearchPath();
    s_.files.removeStaleBaseImages();
    state_.installedRuntimes = s_.inventory.detect(kInventoryFilter);
    state_.familyUpgrade = s_.inventory.isThisAFamilyUpgrade(state_.installedRuntimes);
    state_.comInitialized = s_.platform.initializeCom();
    if (!s_.platform.initializeCommonControls()) LOG_ERROR("Could not initialize common controls!");

    const auto own =
        std::find_if(state_.installedRuntimes.begin(), state_.installedRuntimes.end(), [&](const auto& r) {
            return r.productType == bundle_.productType && r.architecture == bundle_.architecture;
        });
    if (own != state_.installedRuntimes.end()) {
        state_.oldVersion = own->version;
        LOG_TRACE("Old QVM found: " << state_.oldVersion);
    } else {
        LOG_TRACE("No Old QVM Version found");
    }
    state_.architectureLabel = bundle_.architecture == 64 ? "64bit" : "32bit";
    state_.locale = s_.screens.preferredLocale();

    const AutoUpdateState autoUpdate = s_.autoUpdate.detect();
    state_.auVersion = autoUpdate.installed ? autoUpdate.version : "XX";

    s_.registry.appendInstallStatus("");
    state_.msiCommandLine = " ";

    const auto configured = s_.registry.getQuillworksValue("InstallerXmlURL");
    state_.configAddress = configured && !configured->empty() ? *configured : bundle_.builtInConfigAddress;

    if (s_.options.load(commandLine) != 0) {
        logit("Error occurred while loading configuration settings. Exiting installer.");
        state_.exitCode = exitcode::kOptionsFailed;
        return Next::ReturnWithoutClosing;
    }
    return Next::Continue;
}

// Step 11: the options the run depends on.
RunSequence::Next RunSequence::readOptions() {
    auto& options = s_.options;
    auto& process = processValues();
    state_.downloadOnly = options.isSet("-download");
    state_.silent = options.isSet("/s") || state_.downloadOnly || options.boolValue("INSTALL_SILENT");
    state_.showVerify = !options.boolValue("NO_VERIFY");
    s_.checks.setSilent(state_.silent);
    process.partnerPreference =
        options.isSet("SPONSORPREF") ? options.textValue("SPONSORPREF") : std::string();
    if (options.isSet("/installurl")) {
        state_.configAddress = options.textValue("/installurl");
        state_.showUsage = !s_.platform.isValidUrl(state_.configAddress);
    }
    if (options.isSet("/h")) state_.showUsage = true;
    if (options.isSet("/installmethod"))
        process.installMethod = truncated(options.textValue("/installmethod"), 19);
    if (options.isSet("/lang")) {
        try {
            state_.locale =
                s_.screens.localeFromLanguageId(static_cast<std::uint16_t>(options.intValue("/lang")));
        } catch (const std::exception& error) {
            logCaughtException(error, MRX_HERE);
        } catch (...) {
            logUnknownException(MRX_HERE);
        }
    }
    if (!state_.locale.isEnglish()) {
        state_.transformsOption = " TRANSFORMS=:" + std::to_string(state_.locale.languageId);
    }
    if (options.isSet("COUNTRYOVERRIDE"))
        s_.registry.setPolicyValue(options.textValue("COUNTRYOVERRIDE"), "Country");
    if (options.isSet("INSTALLDIR"))
        state_.installDirectory = truncated(options.textValue("INSTALLDIR"), kTextBuffer);
    return Next::Continue;
}

// Step 12 to 14: test switches, then the MSI command line from the options.
RunSequence::Next RunSequence::handleTestSwitches() {
    auto& options = s_.options;
    auto& screens = s_.screens;
    if (options.boolValue("TEST_FINAL_DIALOG")) {
        screens.testFinalDialog(state_.showVerify);
        return Next::ReturnWithoutClosing;
    }
    if (options.boolValue("TEST_SETUPERROR_DIALOG")) {
        screens.testSetupErrorDialog();
        return Next::ReturnWithoutClosing;
    }
    if (options.boolValue("TEST_PROGRESS_DIALOG")) {
        screens.testProgressDialog();
        return Next::ReturnWithoutClosing;
    }
    if (options.boolValue("TEST_WELCOME_DIALOG")) {
        screens.testWelcomeDialog();
        return Next::ReturnWithoutClosing;
    }
    if (options.boolValue("TEST_CHANGE_DIALOG")) {
        screens.testChangeDialog(s_.inventory.defaultInstallFolder());
        return Next::ReturnWithoutClosing;
    }
    if (options.boolValue("TEST_ERRORHELP_DIALOG")) {
        screens.testErrorHelpDialog();
        return Next::ReturnWithoutClosing;
    }
    if (options.isSet("TEST_CONFIG_FILE_ERRORS")) {
        const int code = options.intValue("TEST_CONFIG_FILE_ERRORS");
        logit("TEST_CONFIG_FILE_ERRORS enabled.");
        logit("Show error " + std::to_string(code));
        options.showConfigFileError(code, "<path_to_config_file>");
        return Next::ReturnWithoutClosing;
    }
    for (const char* name : {"MSI_CMDLINE", "CMDLINE"}) {
        if (options.isSet(name)) state_.msiCommandLine += options.textValue(name) + " ";
    }
    if (s_.platform.is64BitProcess()) {
        LOG_INFO("The installer is 64 bit, set bShowVerifyPage = FALSE");
        state_.showVerify = false;
    }
    return Next::Continue;
}

// Steps 15 to 23: the checks that may end the run before any download.
RunSequence::Next RunSequence::checkBeforeDownload() {
    if (s_.installFlag.isBusy()) {
        if (!state_.silent) {
            s_.screens.messageBox(text(kInProgressText), text(kInProgressCaption), MessageIcon::Information,
                                  false);
        }
        logit(
            "Another Quill installation is in progress. You must complete that installation before you can "
            "run "
            "this installer.");
        state_.exitCode = exitcode::kBlocked;
        return Next::ReturnWithoutClosing;
    }
    const int reinstall = s_.inventory.checkForReinstallCase();
    if (reinstall == 0) {
        LOG_INFO("A newer QVM  build already exists. Exit install");
        state_.exitCode = exitcode::kSuccess;
        return Next::ReturnWithoutClosing;
    }
    if (reinstall < 0) {
        state_.exitCode = exitcode::kBlocked;
        return Next::ReturnWithoutClosing;
    }
    if (s_.platform.osVersionCode() <= 1) {
        if (!state_.silent) {
            s_.screens.messageBox(substitute(text(kUnsupportedOsText), "8"), text(kWarningCaption),
                                  MessageIcon::Information, true);
        }
        logit("This is an unsupported operationg system.");
    }
    if (!s_.installFlag.acquire()) {
        state_.exitCode = exitcode::kBlocked;
        return Next::ReturnWithoutClosing;
    }
    state_.flagAcquired = true;
    if (state_.showUsage) {
        if (!state_.silent) {
            s_.screens.messageBox(substitute(text(kUsageText), state_.programPath), text(kErrorCaption),
                                  MessageIcon::Error, false);
        }
        state_.exitCode = exitcode::kUsage;
        return Next::CloseAndReturn;
    }
    state_.caption = text(kErrorCaption);
    state_.sponsors = s_.options.boolValue("SPONSORS");
    if (!state_.sponsors) {
        LOG_INFO("Sponsors is disabled with installer option");
        if (!s_.registry.appendInstallStatus(",;s300|-149;;;event7=1")) LOG_ERROR("Could not set s300 ping!");
    }
    for (;;) {
        const int reachable = s_.network.isResourceReachable(state_.configAddress);
        if (reachable == 0) break;
        if (reachable == 1) {
            state_.sponsors = false;
            break;
        }
        if (reachable == 2) {
            if (!state_.silent) showError(substitute(text(kUnableToDownload), state_.configAddress), true);
            s_.installFlag.release();
            state_.flagAcquired = false;
            state_.exitCode = exitcode::kBlocked;
            return Next::ReturnWithoutClosing;
        }
        if (state_.silent || !s_.screens.errorHelpDialog(kConnectionHelp)) {
            s_.installFlag.release();
            state_.flagAcquired = false;
            state_.exitCode = exitcode::kBlocked;
            return Next::ReturnWithoutClosing;
        }
    }
    const std::string shellFolder = s_.platform.userShellFolder();
    const std::string driveRoot =
        shellFolder.size() >= 2 && shellFolder[1] == ':' ? shellFolder.substr(0, 2) + "\\" : shellFolder;
    if (!s_.platform.hasEnoughDiskSpace(driveRoot)) {
        if (!state_.silent || state_.downloadOnly) {
            const std::string message = text(kDiskSpaceText) + text(kDiskSpaceDetail);
            if (state_.downloadOnly) {
                logit(message);
            } else {
                showError(message, false);
            }
        }
        state_.exitCode = exitcode::kLowDiskSpace;
        return Next::CloseAndReturn;
    }
    if (state_.silent && !state_.downloadOnly) state_.sponsors = false;
    return Next::Continue;
}

void RunSequence::buildDownloadList() {
    auto add = [&](const std::string& name, bool vital, bool partner, bool required) {
        if (name.empty()) {
            if (required) LOG_ERROR("required " << name << " is not supported");
            return false;
        }
        state_.downloadList.push_back(DownloadRequest{name, s_.files.localPath(name), vital, partner});
        return true;
    };
    const std::string runtimeName = s_.files.runtimePackageName();
    if (add(runtimeName, true, false, true)) state_.runtimePackage = runtimeName;
    if (state_.sponsors && !add(kPartnerLibrary, false, true, false)) state_.sponsors = false;
    add(kAutoUpdatePackage, true, false, true);
    if (!state_.silent && !state_.locale.isEnglish())
        add(s_.files.bannerName(state_.locale), false, false, false);
}

// Steps 24 and 25: the download starts in the background while the welcome screen shows.
RunSequence::Next RunSequence::startDownloadAndWelcome() {
    buildDownloadList();
    s_.downloader.start(state_.configAddress, state_.locale, !state_.silent, state_.downloadList);
    state_.downloadStarted = true;
    state_.downloaderAlive = true;
    if (!state_.silent) {
        bool changeFolder = false;
        if (s_.screens.welcome(changeFolder) != 2) {
            LOG_INFO("The user cancelled from Welcome dialog.");
            destroyDownloadObjects();
            state_.exitCode = exitcode::kSuccess;
            return Next::CloseAndReturn;
        }
        state_.changeFolder = changeFolder;
    }
    return Next::Continue;
}

// Steps 26 to 29: wait for the download and take the configuration document's values.
RunSequence::Next RunSequence::finishDownload() {
    if (!state_.silent && s_.downloader.hasPendingJobs()) s_.downloader.showDownloadDialog();
    state_.download = s_.downloader.waitForCompletion();
    for (const auto& path : state_.download.downloadedPaths) state_.cleanupList.push_back(path);
    switch (state_.download.kind) {
        case DownloadOutcome::Kind::DownloadingError:
            state_.exitCode = state_.silent ? exitcode::kSilentDownloadFailed : exitcode::kDownloadFailed;
            state_.message =
                "Download failed: from=" + state_.download.failedUrl + ", to=" + state_.download.failedPath;
            LOG_ERROR(state_.message);
            state_.failedErrorId = state_.download.errorId;
            state_.failedErrorDetail = state_.download.errorDetail;
            break;
        case DownloadOutcome::Kind::ConfigParsingError:
            state_.exitCode = state_.silent ? exitcode::kSilentDownloadFailed : exitcode::kDownloadFailed;
            state_.message = "Invalid configuration file syntax: from=" + state_.configAddress;
            LOG_ERROR(state_.message);
            break;
        case DownloadOutcome::Kind::Cancelled:
            state_.exitCode = exitcode::kDownloadCancelled;
            state_.message = "Download Cancelled by User";
            LOG_INFO(state_.message);
            break;
        case DownloadOutcome::Kind::Completed:
            break;
    }
    if (state_.exitCode == 0) {
        takeConfiguration();
    } else if (state_.download.kind != DownloadOutcome::Kind::ConfigParsingError) {
        // The document arrived before the packages failed or were cancelled: its ping address
        // still lets the failure be reported.
        takePingSettings();
    }
    if (state_.silent && state_.download.config.ignoreNbi && state_.downloadOnly) {
        s_.installFlag.release();
        state_.flagAcquired = false;
        destroyDownloadObjects();
        state_.exitCode = exitcode::kSuccess;
        return Next::ReturnWithoutClosing;
    }
    s_.registry.storePingSettings();
    return Next::Continue;
}

void RunSequence::takePingSettings() {
    auto& process = processValues();
    const InstallerConfig& config = state_.download.config;
    if (config.postStatus.size() < 256) process.postStatusAddress = config.postStatus;
    if (bundle_.productType != 1)
        process.pingsEnabled = !config.postStatus.empty() && config.postStatus != "0";
    if (!process.pingsEnabled) s_.registry.setPolicyValue(std::nullopt, "PostStatusUrl");
    process.countryLookupAddress = truncated(config.countryLookup, 255);
}

void RunSequence::takeConfiguration() {
    auto& process = processValues();
    const InstallerConfig& config = state_.download.config;
    if (!s_.options.isSet("SPONSORPREF")) process.partnerPreference = config.sponsorPreference;
    takePingSettings();
    const bool autoUpdateMethod = isAutoUpdateMethod(process.installMethod);
    if (autoUpdateMethod && state_.msiCommandLine.size() > 1) {
        if (!s_.options.isSet("-no_override")) state_.msiCommandLine = config.onlineOptions;
    } else {
        state_.msiCommandLine = " " + config.onlineOptions + state_.msiCommandLine;
    }
    if (autoUpdateMethod) state_.msiCommandLine = " REBOOT=ReallySuppress " + state_.msiCommandLine;
}

// Steps 30 to 36: check and un-compress what was downloaded.
RunSequence::Next RunSequence::verifyDownload() {
    const auto find = [&](const std::string& name) { return findRequest(name); };
    const DownloadRequest* runtime = find(state_.runtimePackage);
    const DownloadRequest* autoUpdate = find(kAutoUpdatePackage);
    if (state_.exitCode == 0) {
        if (!state_.silent && !state_.locale.isEnglish()) {
            const std::string banner = s_.files.bannerName(state_.locale);
            if (!state_.download.isDone(banner)) {
                state_.downloadList.erase(
                    std::remove_if(state_.downloadList.begin(), state_.downloadList.end(),
                                   [&](const auto& r) { return r.name == banner; }),
                    state_.downloadList.end());
                runtime = find(state_.runtimePackage);
                autoUpdate = find(kAutoUpdatePackage);
            }
        }
        if (runtime) {
            LOG_TRACE("Msi file from URL=" << state_.download.config.msiUrl
                                           << ", downloaded to=" << runtime->localPath);
        }
        state_.sponsors = state_.sponsors && state_.download.isDone(kPartnerLibrary);
        if (!runtime || !s_.checks.isFileDownloaded(*runtime, state_.message)) {
            state_.exitCode = exitcode::kDownloadFailed;
            LOG_ERROR("!IsFileDownloaded");
        }
        if (autoUpdate && state_.exitCode == 0) {
            if (!s_.checks.isFileDownloaded(*autoUpdate, state_.message)) {
                state_.exitCode = exitcode::kDownloadFailed;
                LOG_ERROR("!IsFileDownloaded for au.msi");
            } else if (!s_.checks.uncompressDownloadedFile(*autoUpdate, &state_.message)) {
                state_.exitCode = exitcode::kUncompressFailed;
                LOG_ERROR("UncompressDownloadedFiles failed when uncompressing Auto Update MSI");
            }
        }
        if (state_.exitCode == 0 && !state_.downloadOnly &&
            !s_.checks.uncompressDownloadedFile(*runtime, &state_.message)) {
            state_.exitCode = exitcode::kUncompressFailed;
            LOG_ERROR("UncompressDownloadedFile failed for 32-bit QVM MSI");
        }
    }
    if (state_.exitCode != 0) {
        static const int kShown[] = {-62, -63, -64, -68, -69, -70};
        if (!state_.silent &&
            std::find(std::begin(kShown), std::end(kShown), state_.exitCode) != std::end(kShown)) {
            showError(state_.message, false);
        }
        const bool fromDownload = state_.exitCode == -62 || state_.exitCode == -63;
        sendPing('A', state_.exitCode, fromDownload ? state_.failedErrorId : s_.checks.lastCheckError(),
                 fromDownload ? state_.failedErrorDetail : 0);
        destroyDownloadObjects();
        return Next::CloseAndReturn;
    }
    if (state_.sponsors) {
        const DownloadRequest* library = find(kPartnerLibrary);
        state_.spStatus = 0;
        if (!library || s_.checks.hashSha256(library->localPath) != state_.download.config.sponsorInfo) {
            state_.spStatus = -30;
            LOG_WARNING("Invalid SP DLL checksum. Disabling SP.");
        } else if (!s_.checks.uncompressDownloadedFile(*library, nullptr)) {
            state_.spStatus = -31;
            LOG_WARNING("Uncompressing SP DLL failure.Disabling SP.");
        } else if (s_.checks.checkFileIntegrity(library->localPath, std::string()) != 0) {
            state_.spStatus = -32;
            LOG_WARNING("SP Integration failure. Disabling SP.");
        }
        if (state_.spStatus != 0) state_.sponsors = false;
    }
    if (state_.downloadOnly) {
        s_.installFlag.release();
        state_.flagAcquired = false;
        destroyDownloadObjects();
        return Next::ReturnWithoutClosing;
    }
    state_.exitCode = s_.checks.checkFileIntegrity(runtime->localPath, state_.download.config.msiUrl);
    if (state_.exitCode != 0) {
        sendPing('B', state_.exitCode, 0, 0);
        destroyDownloadObjects();
        return Next::CloseAndReturn;
    }
    const auto& method = processValues().installMethod;
    if (processValues().pingsEnabled && method.size() > 1) state_.msiCommandLine += " METHOD=" + method + " ";
    destroyDownloadObjects();
    return Next::Continue;
}

// Steps 37 to 39: the welcome / destination-folder loop and the partner offer.
RunSequence::Next RunSequence::screensAndPartnerOffer() {
    std::string folder = s_.options.isSet("INSTALLDIR") ? s_.options.textValue("INSTALLDIR")
                                                        : s_.inventory.defaultInstallFolder();
    state_.dialogStatus = 2;
    bool proceed = state_.silent || !state_.changeFolder;
    while (!proceed) {
        if (state_.dialogStatus == 3) {
            bool changeFolder = true;
            state_.dialogStatus = s_.screens.welcome(changeFolder);
            if (state_.dialogStatus == 2) state_.changeFolder = changeFolder;
        }
        if (state_.changeFolder && state_.dialogStatus == 2) {
            state_.dialogStatus = s_.screens.changeFolder(folder);
            if (state_.dialogStatus == 1) {
                state_.exitCode = exitcode::kFolderCancelled;
                break;
            }
        }
        if (state_.dialogStatus == 3) continue;
        if (state_.dialogStatus == 2) {
            proceed = true;
            break;
        }
        break;
    }
    if (!proceed) {
        if (state_.exitCode != 0) sendPing('C', state_.exitCode, 0, 0);
        LOG_INFO("Exited install ChangeFolder dialog: dlgStatus=" << state_.dialogStatus
                                                                  << ", return=" << state_.exitCode);
        return Next::CloseAndReturn;
    }
    if (state_.changeFolder) state_.installDirectory = truncated(folder, kTextBuffer);

    if (state_.sponsors) {
        const DownloadRequest* library = nullptr;
        for (const auto& request : state_.downloadList) {
            if (request.name == kPartnerLibrary) library = &request;
        }
        if (library && s_.partner.init(library->localPath)) {
            state_.offerResult = s_.partner.getOffer();
            char line[96];
            std::snprintf(line, sizeof(line), "First call to quill_sp.dll returned: %d\n",
                          state_.offerResult);
            logit(line);
            if (state_.offerResult == -2) {
                state_.exitCode = exitcode::kUsage;
                state_.msiStatusError = 0;
                state_.msiStatusExtendedError = 0;
                sendPing('D', state_.exitCode, 0, 0);
                logit("Exited install at Sponsor Offer Dialog");
                return Next::CloseAndReturn;
            }
            processValues().offerResult = state_.offerResult;
        }
    }
    return Next::Continue;
}

// Steps 40 to 43: registry state and settings before the Windows Installer runs.
RunSequence::Next RunSequence::prepareInstallation() {
    if (state_.silent) s_.registry.setSilentInstallFlag();
    const int cleared = s_.registry.clearMsiStatus();
    if (cleared != 0) {
        state_.exitCode = cleared;
        char line[160];
        std::snprintf(line, sizeof(line), "initial ClearMSIStatus() failed.  Return Code: %d, ErrorCode: %u",
                      cleared, s_.registry.lastError());
        logit(line);
        return Next::CloseAndReturn;
    }
    if (!state_.installDirectory.empty())
        state_.msiCommandLine += s_.inventory.installDirProperty(state_.installDirectory);
    logit("szInstallerOptions = " + state_.msiCommandLine + "\n");
    if (s_.options.exportConfigSettings() != 0) {
        // Going on would install with settings the runtime cannot find afterwards; stopping quietly
        // with success would hide that from a scripted installation.
        logit("Error occurred while exporting configuration settings. Exiting installer.");
        state_.exitCode = exitcode::kExportFailed;
        return Next::CloseAndReturn;
    }
    return Next::Continue;
}

// Steps 44 to 46: the Windows Installer run behind the progress screen.
RunSequence::Next RunSequence::install() {
    s_.installation.startProgress(!state_.silent);
    if (!state_.silent) {
        std::vector<std::string> banners;
        const std::string banner =
            state_.locale.isEnglish() ? std::string() : s_.files.bannerName(state_.locale);
        for (const auto& request : state_.downloadList) {
            if (!banner.empty() && request.name == banner)
                banners.push_back(s_.platform.toFileUrl(request.localPath));
        }
        s_.screens.showProgress(banners);
    }
    state_.msiCommandLine += " " + state_.transformsOption;
    state_.exitCode = s_.installation.executeInstallation(runtimePackagePath(), state_.msiCommandLine);
    if (state_.exitCode != 0) {
        s_.options.restoreConfigSettings();
        char line[160];
        if (s_.registry.getMsiStatus(state_.msiStatusError, state_.msiStatusExtendedError) != 0) {
            std::snprintf(line, sizeof(line), "GetMSIStatus() failed.  Return Code: %d, ErrorCode: %u",
                          state_.exitCode, s_.registry.lastError());
            logit(line);
        }
        if (s_.registry.clearMsiStatus() != 0) {
            std::snprintf(line, sizeof(line),
                          "ClearMSIStatus() after get failed.  Return Code: %d, ErrorCode: %u",
                          state_.exitCode, s_.registry.lastError());
            logit(line);
        }
    }
    return Next::Continue;
}

// Steps 47 to 58: what follows the installation, up to the final ping.
void RunSequence::afterInstallation() {
    const std::string runtimePath = runtimePackagePath();
    try {
        state_.installedRuntime = s_.inventory.fromMsi(runtimePath);
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    if (s_.options.boolValue("DYNAMICBASELINEOFF") && state_.installedRuntime) {
        s_.completion.disableSsv(*state_.installedRuntime);
    }
    const DownloadRequest* autoUpdate = nullptr;
    const DownloadRequest* library = nullptr;
    for (const auto& request : state_.downloadList) {
        if (request.name == kAutoUpdatePackage) autoUpdate = &request;
        if (request.name == kPartnerLibrary) library = &request;
    }
    (void)library;
    if (state_.exitCode == 0 && autoUpdate) {
        const bool enable = s_.options.boolValue("AUTO_UPDATE");
        state_.auStatus = s_.autoUpdate.install(autoUpdate->localPath, enable);
        if (!enable) s_.completion.turnOffSecurityBaselineCheck();
    }
    if (state_.sponsors && state_.exitCode == 0 && state_.offerResult != 0 && state_.offerResult != -2) {
        const std::string key = state_.offerResult == 8 || state_.offerResult == 9 ? "MSDIR=" : "SPWEB=";
        const std::string address = valueAfter(state_.msiCommandLine, key, 259);
        logit("Parsed SPWEB as: " + address + "\n");
        const int deployed = s_.partner.deploy(address, state_.offerResult);
        logit("Second call to quill_sp.dll returned: " + std::to_string(deployed) + "\n");
    }
    bool securityNote = false;
    if (s_.options.isSet("WEB_QUILL_SECURITY_LEVEL") &&
        s_.options.intValue("WEB_QUILL_SECURITY_LEVEL") == 2) {
        logit("WEB_QUILL_SECURITY_LEVEL set to MED/2");
    } else if (state_.familyUpgrade) {
        logit("Upgrade install and Security level >2, show the Med->High Security text");
        securityNote = true;
    }
    if (!state_.silent) {
        s_.screens.hideProgress();
        if (state_.exitCode != 0) {
            s_.screens.errorDialog(state_.exitCode);
        } else {
            state_.removal = s_.removal.run(false);
            if (state_.installedRuntime) {
                s_.completion.finishUiInstallationWithSecurityPrompts(
                    *state_.installedRuntime, state_.showVerify, securityNote, processValues().installMethod);
            } else {
                LOG_ERROR("Unexpected!");
            }
        }
    } else if (state_.exitCode == 0 && s_.options.boolValue("REMOVEOUTOFDATEQVMS")) {
        state_.removal = s_.removal.run(true);
    }
    s_.platform.removeSystemLauncherCopies();
    if (!state_.oldVersion.empty()) {
        std::string current;
        if (s_.registry.queryCurMsiValue(current)) {
            if (current.empty()) {
                logit("No old QVM version found for the same release\n");
            } else {
                state_.oldVersion = truncated(current, 99);
            }
        }
    }
    state_.deployStatus = "YY";
    if (const auto status = s_.registry.deployStatus()) state_.deployStatus = *status;
    sendPing('E', state_.exitCode, 0, 0);
    if (!s_.options.boolValue("OEMUPDATE")) s_.registry.ensureUpdateSchedulerAutostart();
    s_.installation.stopProgress();
}

const DownloadRequest* RunSequence::findRequest(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& request : state_.downloadList) {
        if (request.name == name) return &request;
    }
    return nullptr;
}

std::string RunSequence::runtimePackagePath() const {
    const DownloadRequest* runtime = findRequest(state_.runtimePackage);
    // The checks before the installation end the run when the runtime package is missing.
    if (!runtime) MRX_THROW(std::logic_error, "the runtime package is not in the download list");
    return runtime->localPath;
}

void RunSequence::destroyDownloadObjects() {
    if (!state_.downloaderAlive) return;
    s_.downloader.destroy();
    state_.downloaderAlive = false;
    for (auto& path : s_.downloader.takeFinishedFiles()) state_.cleanupList.push_back(std::move(path));
}

void RunSequence::sendPing(char site, int exitCode, int errorId, int errorDetail) {
    if (!processValues().pingsEnabled) return;
    PingData ping;
    ping.site = site;
    ping.exitCode = exitCode;
    ping.errorId = errorId;
    ping.errorDetail = errorDetail;
    if (site == 'E') {
        ping.msiStatusError = state_.msiStatusError;
        ping.msiStatusExtendedError = state_.msiStatusExtendedError;
        ping.removal = state_.removal;
        ping.deployStatus = state_.deployStatus;
    }
    ping.oldVersion = state_.oldVersion;
    ping.auVersion = state_.auVersion;
    ping.auStatus = state_.auStatus;
    ping.spStatus = state_.spStatus;
    ping.architecture = state_.architectureLabel;
    s_.pings.sendHeadRequest(ping);
}

// The closing steps: transient registry values cleared, the flag released, work directories and
// downloaded files removed, the exit code logged and returned. Each step runs on its own, so that a
// failing one does not keep the others from cleaning up.
int RunSequence::closingSteps() {
    const auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& error) {
            logCaughtException(error, MRX_HERE);
        } catch (...) {
            logUnknownException(MRX_HERE);
        }
    };
    guarded([&] { destroyDownloadObjects(); });
    guarded([&] { s_.registry.appendInstallStatus(""); });
    guarded([&] {
        if (s_.registry.setPolicyValue(std::nullopt, "Country")) logit("Country Code deleted");
        logit("Country code is deleted after installation");
    });
    guarded([&] { s_.registry.clearSilentInstallFlag(); });
    guarded([&] {
        if (isAutoUpdateMethod(processValues().installMethod)) s_.registry.resetUpdatePolicy();
    });
    guarded([&] {
        s_.installFlag.release();
        state_.flagAcquired = false;
    });
    guarded([&] { s_.files.removeWorkDirectories(); });
    LOG_INFO("Wrapper exit code: " << state_.exitCode);
    return endWithoutClosing();
}

// Every return executes the cleanup list and balances the COM initialisation.
int RunSequence::endWithoutClosing() {
    try {
        destroyDownloadObjects();
        s_.checks.releaseHolds();
        if (!state_.cleanupList.empty()) s_.platform.deleteFiles(state_.cleanupList);
        state_.cleanupList.clear();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    if (state_.comInitialized) {
        s_.platform.uninitializeCom();
        state_.comInitialized = false;
    }
    return state_.exitCode;
}

// An exception that escaped a phase. The run reports a failure of its own rather than whatever the
// exit code held (0 early in the run). Only a run that holds the installation flag owns the shared
// registry values and work directories, so only such a run cleans them up.
int RunSequence::endAfterException() {
    state_.exitCode = exitcode::kInternalError;
    if (state_.flagAcquired) return closingSteps();
    LOG_INFO("Wrapper exit code: " << state_.exitCode);
    return endWithoutClosing();
}

}  // namespace online
