// Start-up, the options, the test switches and the checks that may end a run before anything is
// downloaded.
#include <algorithm>
#include <exception>

#include "ExitCodes.h"
#include "RunSequence.h"
#include "RunText.h"
#include "address/AddressForLog.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "resources/StringIds.h"
#include "version/QuillVersion.h"

namespace online {

namespace {

// Runtimes alone (0x01), of both architectures (0x10, 0x20): no development kit or companion
// toolkit is an old version of the own bundle or part of its family.
constexpr unsigned kInventoryFilter = 0x31;
constexpr std::size_t kInstallMethodLength = 19;
// The run refuses systems whose version code is this or lower (Windows XP, Server 2003 and older).
constexpr int kLastUnsupportedOsCode = 1;

}  // namespace

// The DLL search path, the inventory, COM, the common controls, the auto-update component and the
// option set.
RunSequence::Next RunSequence::startUp(const std::wstring& commandLine) {
    state_.programPath = firstArgument(commandLine);
    s_.platform.clearDllSearchPath();
    s_.files.removeStaleBaseImages();
    state_.installedRuntimes = s_.inventory.detect(kInventoryFilter);
    state_.familyUpgrade = s_.inventory.isThisAFamilyUpgrade(state_.installedRuntimes);
    if (s_.platform.initializeCom())
        state_.com = HeldResource([&platform = s_.platform] { platform.uninitializeCom(); });
    if (!s_.platform.initializeCommonControls()) LOG_ERROR("Could not initialize common controls!");

    // Of several installed runtimes of the own kind and architecture, the newest is the old version.
    const InstalledRuntime* own = nullptr;
    QuillVersionDetails ownVersion = QuillVersionDetails().truncate(0);
    for (const auto& runtime : state_.installedRuntimes) {
        if (runtime.productType != bundle_.productType || runtime.architecture != bundle_.architecture)
            continue;
        QuillVersionDetails version = QuillVersionDetails().truncate(0);
        runLogged<std::exception>(MRX_SITE, [&] {
            if (!runtime.version.empty()) version = QuillVersionDetails(runtime.version);
        });
        if (!own || version > ownVersion) {
            own = &runtime;
            ownVersion = version;
        }
    }
    if (own) {
        state_.oldVersion = own->version;
        LOG_TRACE("Old QVM found: " << state_.oldVersion);
    } else {
        LOG_TRACE("No Old QVM Version found");
    }
    state_.architectureLabel = bundle_.architecture == 64 ? "64bit" : "32bit";
    state_.locale = s_.messages.preferredLocale();

    const AutoUpdateState autoUpdate = s_.autoUpdate.detect();
    state_.auVersion = autoUpdate.installed ? autoUpdate.version : "XX";

    s_.registry.appendInstallStatus("");
    state_.msiCommandLine = " ";

    const auto configured = s_.registry.getQuillworksValue("InstallerXmlURL");
    state_.configAddress = configured && !configured->empty() ? *configured : bundle_.builtInConfigAddress;

    if (s_.options.load(commandLine) != 0) {
        logit("Error occurred while loading configuration settings. Exiting installer.");
        state_.exitCode = ExitCode::OptionsFailed;
        return Next::ReturnWithoutClosing;
    }
    return Next::Continue;
}

// The options the run depends on, read in a fixed order: a later one may override an earlier one.
RunSequence::Next RunSequence::readOptions() {
    auto& options = s_.options;
    state_.downloadOnly = options.isSet("-download");
    state_.silent = options.isSet("/s") || state_.downloadOnly || options.boolValue("INSTALL_SILENT");
    state_.showVerify = !options.boolValue("NO_VERIFY");
    s_.checks.setSilent(state_.silent);
    state_.partnerPreference =
        options.isSet("SPONSORPREF") ? options.textValue("SPONSORPREF") : std::string();
    if (options.isSet("/installurl")) {
        state_.configAddress = options.textValue("/installurl");
        state_.showUsage = !s_.platform.isValidUrl(state_.configAddress);
    }
    if (options.isSet("/h")) state_.showUsage = true;
    if (options.isSet("/installmethod"))
        state_.pingSettings.installMethod =
            truncated(options.textValue("/installmethod"), kInstallMethodLength);
    if (options.isSet("/lang")) {
        runLogged(MRX_SITE, [&] {
            state_.locale =
                s_.messages.localeFromLanguageId(static_cast<std::uint16_t>(options.intValue("/lang")));
        });
    }
    if (!state_.locale.isEnglish()) {
        state_.transformsOption = " TRANSFORMS=:" + std::to_string(state_.locale.languageId);
    }
    // Never cut, never replaced: the folder asked for either reaches the Windows Installer whole,
    // beside the Windows Installer options given, or the run ends here, before anything is changed.
    if (options.isSet("INSTALLDIR")) {
        state_.installDirectory = options.textValue("INSTALLDIR");
        std::string userOptions = state_.msiCommandLine;
        for (const char* name : {"MSI_CMDLINE", "CMDLINE"}) {
            if (options.isSet(name)) userOptions += options.textValue(name) + " ";
        }
        if (!installFolderFits(state_.installDirectory, userOptions, nullptr)) {
            state_.exitCode = ExitCode::OptionsFailed;
            return Next::ReturnWithoutClosing;
        }
    }
    if (options.isSet("COUNTRYOVERRIDE"))
        s_.registry.setPolicyValue(options.textValue("COUNTRYOVERRIDE"), "Country");
    return Next::Continue;
}

// A test switch shows one screen and ends the run; otherwise the MSI command line starts from the
// command-line options.
RunSequence::Next RunSequence::handleTestSwitches() {
    auto& options = s_.options;
    auto& screens = s_.previews;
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
        screens.testErrorHelpDialog(state_.locale);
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

// Another installer, the reinstall decision, the system, the installation flag, usage, the
// configuration document's reachability and the free disk space.
RunSequence::Next RunSequence::checkBeforeDownload() {
    // From here on the other components' texts read by their id (the reinstall boxes, the cancel
    // confirmation, the folder picker) speak the run's language; the test switches' screens before
    // this point have always left it to the system.
    s_.messages.useLanguage(state_.locale);
    if (s_.installFlag.isBusy()) {
        if (!state_.silent) {
            s_.messages.messageBox(text(IDS_INSTALL_IN_PROGRESS_TEXT), text(IDS_INSTALL_IN_PROGRESS_CAPTION),
                                   MessageIcon::Information);
        }
        logit(
            "Another Quill installation is in progress. You must complete that installation before you can "
            "run this installer.");
        state_.exitCode = ExitCode::Blocked;
        return Next::ReturnWithoutClosing;
    }
    switch (s_.inventory.checkForReinstallCase(state_.locale)) {
        case ReinstallAnswer::StopWithoutError:
            // The record's text, two blanks included, is matched by administrators' scripts.
            LOG_INFO("A newer QVM  build already exists. Exit install");
            state_.exitCode = ExitCode::Success;
            return Next::ReturnWithoutClosing;
        case ReinstallAnswer::Refuse:
            state_.exitCode = ExitCode::Blocked;
            return Next::ReturnWithoutClosing;
        case ReinstallAnswer::GoOn:
            break;
    }
    if (s_.platform.osVersionCode() <= kLastUnsupportedOsCode) {
        if (!state_.silent) {
            s_.messages.messageBox(substitute(text(IDS_UNSUPPORTED_OS_TEXT), "8"), text(IDS_WARNING_CAPTION),
                                   MessageIcon::Information);
        }
        // The record's misspelling stays: log readers search for it.
        logit("This is an unsupported operationg system.");
    }
    if (!s_.installFlag.acquire()) {
        state_.exitCode = ExitCode::Blocked;
        return Next::ReturnWithoutClosing;
    }
    state_.installFlag = HeldResource([&flag = s_.installFlag] { flag.release(); });
    if (state_.showUsage) {
        if (!state_.silent) {
            s_.messages.messageBox(substitute(text(IDS_USAGE), state_.programPath), text(IDS_ERROR_CAPTION),
                                   MessageIcon::Error);
        }
        state_.exitCode = ExitCode::Usage;
        return Next::CloseAndReturn;
    }
    state_.caption = text(IDS_ERROR_CAPTION);
    state_.sponsors = s_.options.boolValue("SPONSORS");
    if (!state_.sponsors) {
        LOG_INFO("Sponsors is disabled with installer option");
        if (!s_.registry.appendInstallStatus(",;s300|-149;;;event7=1")) LOG_ERROR("Could not set s300 ping!");
    }
    // Someone is there to type a proxy's login; an administrator's silent run gets none (see the
    // documentation on proxies).
    if (!state_.silent) s_.network.askForProxyLogins();
    const Next reachable = checkReachability();
    if (reachable != Next::Continue) return reachable;

    const std::string shellFolder = s_.platform.userShellFolder();
    const std::string driveRoot =
        shellFolder.size() >= 2 && shellFolder[1] == ':' ? shellFolder.substr(0, 2) + "\\" : shellFolder;
    if (!s_.platform.hasEnoughDiskSpace(driveRoot)) {
        if (!state_.silent || state_.downloadOnly) {
            const std::string message = text(IDS_DISK_SPACE_LOW) + text(IDS_DISK_SPACE_ADVICE);
            if (state_.downloadOnly) {
                logit(message);
            } else {
                showError(message);
            }
        }
        state_.exitCode = ExitCode::LowDiskSpace;
        return Next::CloseAndReturn;
    }
    // No partner offer in silent installations.
    if (state_.silent && !state_.downloadOnly) state_.sponsors = false;
    return Next::Continue;
}

// Probes the configuration document's address until it answers or the user gives up.
RunSequence::Next RunSequence::checkReachability() {
    for (;;) {
        switch (s_.network.isResourceReachable(state_.configAddress)) {
            case Reachability::Reachable:
                return Next::Continue;
            case Reachability::ProxyAuthenticationRequired:
                // A proxy that wants a login would also stand between the user and the partner.
                state_.sponsors = false;
                return Next::Continue;
            case Reachability::NotFound:
                if (!state_.silent)
                    showError(substitute(text(IDS_DOWNLOAD_FAILED_TEXT),
                                         address::withoutCredentials(state_.configAddress)));
                releaseInstallFlag();
                state_.exitCode = ExitCode::Blocked;
                return Next::ReturnWithoutClosing;
            case Reachability::RequestFailed:
            case Reachability::OtherHttpStatus:
                if (state_.silent || !s_.screens.errorHelpDialog(IDS_CONNECTION_ERROR_TEXT, state_.locale)) {
                    releaseInstallFlag();
                    state_.exitCode = ExitCode::Blocked;
                    return Next::ReturnWithoutClosing;
                }
                break;
        }
    }
}

}  // namespace online
