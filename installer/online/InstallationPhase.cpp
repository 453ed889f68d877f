// The destination-folder screens, the partner offer, and the Windows Installer run behind the
// progress screen.
#include <cstdio>
#include <utility>

#include "ExitCodes.h"
#include "RunSequence.h"
#include "RunText.h"
#include "log/Logger.h"
#include "resources/StringIds.h"

namespace online {

namespace {

// The partner library's answer when the user left the installation in its offer screen.
constexpr int kOfferLeft = -2;

}  // namespace

// The welcome / destination-folder loop (Back on the folder screen returns to the welcome screen
// with its box ticked), then the partner offer.
RunSequence::Next RunSequence::screensAndPartnerOffer() {
    std::string folder = s_.options.isSet("INSTALLDIR") ? s_.options.textValue("INSTALLDIR")
                                                        : s_.inventory.defaultInstallFolder();
    state_.dialogStatus = DialogResult::Next;
    bool proceed = state_.silent || !state_.changeFolder;
    bool folderCancelled = false;
    while (!proceed) {
        if (state_.dialogStatus == DialogResult::Back) {
            bool changeFolder = true;
            state_.dialogStatus = s_.screens.welcome(changeFolder);
            if (state_.dialogStatus == DialogResult::Next) state_.changeFolder = changeFolder;
        }
        bool folderScreen = false;
        if (state_.changeFolder && state_.dialogStatus == DialogResult::Next) {
            folderScreen = true;
            state_.dialogStatus = s_.screens.changeFolder(folder);
        }
        if (state_.dialogStatus == DialogResult::NotShown) {
            // The defaults: the folder as it was before the screens, none of the screens' choices.
            if (installWithDefaultsInstead(folderScreen ? "ChangeFolder" : "Welcome")) {
                state_.changeFolder = false;
                state_.dialogStatus = DialogResult::Next;
                proceed = true;
                break;
            }
            state_.dialogStatus = DialogResult::Cancelled;
            folderCancelled = true;
            state_.exitCode = ExitCode::FolderCancelled;
            break;
        }
        if (folderScreen && state_.dialogStatus == DialogResult::Cancelled) {
            folderCancelled = true;
            state_.exitCode = ExitCode::FolderCancelled;
            break;
        }
        if (state_.dialogStatus == DialogResult::Back) continue;
        proceed = state_.dialogStatus == DialogResult::Next;
        break;
    }
    if (!proceed) {
        if (folderCancelled) sendPing('C', state_.exitCode, 0, 0);
        LOG_INFO("Exited install ChangeFolder dialog: dlgStatus=" << static_cast<int>(state_.dialogStatus)
                                                                  << ", return=" << state_.exitCode);
        return Next::CloseAndReturn;
    }
    // Not cut: the inventory refuses a folder that does not fit the command line.
    if (state_.changeFolder) state_.installDirectory = folder;

    if (state_.sponsors) {
        if (!state_.stagedPartnerLibrary.empty() && s_.partner.init(state_.stagedPartnerLibrary)) {
            state_.offerResult = s_.partner.getOffer(state_.partnerPreference);
            logit("First call to quill_sp.dll returned: " + std::to_string(state_.offerResult) + "\n");
            if (state_.offerResult == kOfferLeft) {
                state_.exitCode = ExitCode::Usage;
                state_.msiStatusError = 0;
                state_.msiStatusExtendedError = 0;
                sendPing('D', state_.exitCode, 0, 0);
                logit("Exited install at Sponsor Offer Dialog");
                return Next::CloseAndReturn;
            }
        }
    }
    return Next::Continue;
}

// Registry state and settings the runtime package reads, before the Windows Installer runs.
RunSequence::Next RunSequence::prepareInstallation() {
    // The command line has grown since the start (the document's options, the method): the folder is
    // checked against it again, still before anything is changed.
    std::string installDirProperty;
    if (!state_.installDirectory.empty() &&
        !installFolderFits(state_.installDirectory, state_.msiCommandLine, &installDirProperty)) {
        state_.exitCode = ExitCode::OptionsFailed;
        return Next::CloseAndReturn;
    }
    removeSameReleaseBuilds();
    if (state_.silent) s_.registry.setSilentInstallFlag();
    const RegistryError cleared = s_.registry.clearMsiStatus();
    if (cleared != RegistryError::None) {
        state_.exitCode = exitCodeFromRegistryError(cleared);
        logit("initial ClearMSIStatus() failed.  Return Code: " + std::to_string(static_cast<int>(cleared)) +
              ", ErrorCode: " + std::to_string(s_.registry.lastError()));
        return Next::CloseAndReturn;
    }
    state_.msiCommandLine += installDirProperty;
    logit("szInstallerOptions = " + state_.msiCommandLine + "\n");
    if (s_.options.exportConfigSettings() != 0) {
        // Going on would install with settings the runtime cannot find afterwards; stopping quietly
        // with success would hide that from a scripted installation.
        logit("Error occurred while exporting configuration settings. Exiting installer.");
        state_.exitCode = ExitCode::ExportFailed;
        return Next::CloseAndReturn;
    }
    return Next::Continue;
}

// The installed builds of the own release that the reinstall check chose go only now: the packages
// that replace them are downloaded, verified and staged, and the Windows Installer runs next. Had they
// gone at the check, a failed or cancelled download would have left no runtime at all.
void RunSequence::removeSameReleaseBuilds() { s_.inventory.removeSameReleaseBuilds(); }

// Whether `folder` goes onto the Windows Installer's command line beside `commandLine` and the
// transforms, which the line will also hold; the property text in `property`. A refusal is an ERROR
// that says why the run ends.
bool RunSequence::installFolderFits(const std::string& folder, const std::string& commandLine,
                                    std::string* property) {
    std::string text = s_.inventory.installDirProperty(folder, commandLine + " " + state_.transformsOption);
    if (text.empty()) {
        LOG_ERROR(
            "The installation folder cannot be passed to the Windows Installer; the run ends "
            "before anything is changed. Exiting installer.");
        return false;
    }
    if (property) *property = std::move(text);
    return true;
}

// A page that could not be shown is no choice of the user's: the ERROR names it and why, and a
// classic box, which needs no browser, asks whether to install with the default choices.
bool RunSequence::installWithDefaultsInstead(const char* page) {
    LOG_ERROR("The " << page << " page could not be shown: " << s_.screens.whyNotShown());
    const bool yes = s_.messages.askYesNo(text(IDS_SCREENS_NOT_SHOWN_TEXT), text(IDS_WARNING_CAPTION));
    if (yes) {
        LOG_INFO("The user chose to install with the default choices.");
    } else {
        LOG_INFO("The user declined to install with the default choices.");
    }
    return yes;
}

// The Windows Installer run; a failure restores the settings and keeps the package's status for the
// ping.
RunSequence::Next RunSequence::install() {
    s_.installation.startProgress(!state_.silent);
    if (!state_.silent) {
        std::vector<std::string> banners;
        const std::string banner =
            state_.locale.isEnglish() ? std::string() : s_.files.bannerName(state_.locale);
        if (const DownloadRequest* request = findRequest(banner))
            banners.push_back(s_.platform.toFileUrl(request->localPath));
        s_.screens.showProgress(banners);
    }
    state_.msiCommandLine += " " + state_.transformsOption;
    const msi::MsiStatus status =
        s_.installation.executeInstallation(runtimePackagePath(), state_.msiCommandLine);
    state_.exitCode = exitCodeFromMsiStatus(status);
    if (msi::isInstalled(status)) {
        state_.installationSucceeded = true;
        return Next::Continue;
    }
    s_.options.restoreConfigSettings();
    if (s_.registry.getMsiStatus(state_.msiStatusError, state_.msiStatusExtendedError) !=
        RegistryError::None) {
        logit("GetMSIStatus() failed.  Return Code: " + std::to_string(exitCodeValue(state_.exitCode)) +
              ", ErrorCode: " + std::to_string(s_.registry.lastError()));
    }
    if (s_.registry.clearMsiStatus() != RegistryError::None) {
        logit("ClearMSIStatus() after get failed.  Return Code: " +
              std::to_string(exitCodeValue(state_.exitCode)) +
              ", ErrorCode: " + std::to_string(s_.registry.lastError()));
    }
    return Next::Continue;
}

}  // namespace online
