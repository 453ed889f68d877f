/*
 * Decides whether an installation may go on beside the Quill products already present, and
 * prepares what it needs if so. The check detects the installed products, lets decideReinstall()
 * judge them, tells the user when the answer is no, and hands back a list of products to remove.
 * Nothing is removed at that point: removeSameReleaseBuilds() does it in a separate call, meant
 * for after the new packages are verified. The remaining functions work out the default folder and
 * the INSTALLDIR property.
 */
#include "ReinstallCase.h"

#include <windows.h>

#include "settings/InstallConfigData.h"
#include "text/MessageBoxRequest.h"
#include "msi/Msi.h"
#include "QuillEnvironment.h"
#include "registry/Registry.h"
#include "text/Resource.h"
#include "files/FileUtils.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "resources/StringIds.h"

ReinstallOptions reinstallOptionsOf(const InstallConfigData& options) {
    ReinstallOptions result;
    // A STATIC that is not a number asks for nothing.
    runLogged<std::exception>(MRX_SITE, [&] { result.staticOption = options.IsOptionEnabled("STATIC"); });
    result.publicRuntimeFeature = options.IsPublicFeatureSelected();
    return result;
}

// Answers 1 to go on, 0 when a newer build of the same version is installed and -1 when a static
// one is.
int CheckForReinstallCase(const InstallConfigData& options, const Bundle& own, std::uint16_t language,
                          std::vector<InstalledQuill>& removals) {
    return CheckForReinstallCase(reinstallOptionsOf(options), options.IsSilent(), own, language, removals);
}

int CheckForReinstallCase(const ReinstallOptions& options, bool silent, const Bundle& own,
                          std::uint16_t language, std::vector<InstalledQuill>& removals) {
    const std::vector<InstalledQuill> records = QuillEnvironment::detect(detectionfilter::kRuntimesAndKits);
    const ReinstallDecision decision = decideReinstall(own, records, options);
    // Outside silent mode this may show a message box, and the function does not return until the
    // user has closed it.
    handleReinstallCase(decision, silent, language);
    // Replaces the caller's list whatever the decision is, so entries left from an earlier call do
    // not survive.
    removals = decision.removals;
    if (decision.code == ReinstallCase::NewerBuild) {
        LOG_INFO("Same version newer build QVM exists on the system");
        return 0;
    }
    if (decision.code == ReinstallCase::StaticPresent) {
        LOG_INFO("Same version static QVM exists on the system");
        return -1;
    }
    return 1;
}

void handleReinstallCase(const ReinstallDecision& decision, bool silent, std::uint16_t language) {
    if (!silent &&
        (decision.code == ReinstallCase::StaticPresent || decision.code == ReinstallCase::NewerBuild)) {
        const bool newer = decision.code == ReinstallCase::NewerBuild;
        // Set before the request is built, so that the caption and text are loaded in the
        // installer's language.
        StringResource::setLanguage(language);
        MessageBoxRequest()
            .setCaption(newer ? IDS_NEWER_BUILD_CAPTION : IDS_UNABLE_TO_REINSTALL_CAPTION)
            .setText(newer ? IDS_NEWER_BUILD_TEXT : IDS_UNABLE_TO_REINSTALL_TEXT)
            .setButtons(MB_OK)
            .setIcon(MB_ICONHAND)
            .show();
    }
    for (const auto& record : decision.removals) {
        LOG_INFO("To remove once the new packages are verified: " << versionTextOrEmpty(record.version)
                                                                  << " (" << record.productCode << ")");
    }
}

void removeSameReleaseBuilds(const std::vector<InstalledQuill>& removals) {
    for (const auto& record : removals) {
        LOG_INFO("Removing " << versionTextOrEmpty(record.version) << " (" << record.productCode
                             << ") of the release being installed");
        // A failed removal does not stop the loop: the remaining products are still tried, and the
        // caller is not told.
        if (!record.uninstall(msi::ActionData::removalRequest(record.productCode))) {
            LOG_ERROR("Removal of " << record.productCode << " failed; the installation goes on");
        }
    }
}

bool IsThisAFamilyUpgrade(const Bundle& own, const std::vector<InstalledQuill>& installed) {
    if (!isFamilyUpgradeOf(own, installed)) return false;
    LOG_INFO("This is a Family Upgrade install");
    return true;
}

std::string getDefaultInstallDir(const Bundle& own) {
    // The root key follows the package's architecture, so on a 64-bit Windows a 32-bit package
    // gets the 32-bit Program Files folder.
    const std::string programFiles =
        own.getRootKey().open("SOFTWARE\\Microsoft\\Windows\\CurrentVersion").getString("ProgramFilesDir");
    // The build is left out, so all builds of one release share a default folder. The result is
    // ProgramFilesDir, then "Quill", then the kind name directly followed by the version.
    const std::string folder = std::string(own.folderKindName()) + own.version.withoutBuild().toString();
    return FileUtils::join(FileUtils::join(programFiles, "Quill"), folder);
}

InstallDirOutcome appendInstallDirPropertyLogged(const std::optional<std::string>& folder,
                                                 std::string& commandLine, std::size_t capacity) {
    const InstallDirOutcome outcome = appendInstallDirProperty(folder, commandLine, capacity);
    if (outcome == InstallDirOutcome::InnerQuote) {
        LOG_ERROR("INSTALLDIR [" << *folder
                                 << "] refused: a double quote inside a folder would end the property");
    } else if (outcome == InstallDirOutcome::DoesNotFit) {
        // The capacity includes the terminating null, hence the 1 taken off: a capacity of 1024
        // leaves room for 1023 characters.
        LOG_ERROR("INSTALLDIR of " << folder->size()
                                   << " characters refused: the Windows Installer command line "
                                   << "would exceed " << capacity - 1 << " characters");
    }
    return outcome;
}
