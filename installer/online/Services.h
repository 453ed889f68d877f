#pragma once

// The run sequence reaches every other subsystem through these interfaces, which it owns; the values
// they carry are in RunTypes.h. The entry point wires one named object per interface; the sequence's
// tests wire the fakes of tests/installer/online.
// Nothing here includes a Windows header, so the sequence also builds and runs natively.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RunTypes.h"

namespace online {

// Installed runtimes, reinstall decisions and the runtime-package facts the run needs.
class Inventory {
  public:
    virtual ~Inventory() = default;
    virtual std::vector<InstalledRuntime> detect(unsigned filter) = 0;
    virtual bool isThisAFamilyUpgrade(const std::vector<InstalledRuntime>& installed) = 0;
    // Shows its own messages, in `locale`. Answering GoOn, it keeps the installed builds of the own
    // release that the installation replaces; nothing is removed yet.
    virtual ReinstallAnswer checkForReinstallCase(const UiLocale& locale) = 0;
    // Removes the builds the reinstall check kept, in its order, once; the run calls it only when the
    // new packages are downloaded and verified and the Windows Installer is about to run.
    virtual void removeSameReleaseBuilds() = 0;
    virtual std::string defaultInstallFolder() = 0;
    // The " INSTALLDIR=..." property text for a chosen folder, to go into `commandLine` (the rest of
    // the Windows Installer's command line); "" (with an ERROR record) when it is refused: a quote in
    // the folder, or a line that would not fit its bound.
    virtual std::string installDirProperty(const std::string& folder, const std::string& commandLine) = 0;
    virtual std::optional<InstalledRuntime> fromMsi(const std::string& packagePath) = 0;
};

// The working option set (command line, install configuration file, runtime settings file).
class OptionSet {
  public:
    virtual ~OptionSet() = default;
    // Non-zero when loading failed (the failure was already reported).
    virtual int load(const std::wstring& commandLine) = 0;
    virtual bool isSet(const std::string& name) = 0;
    virtual bool boolValue(const std::string& name) = 0;
    virtual std::string textValue(const std::string& name) = 0;
    virtual int intValue(const std::string& name) = 0;
    virtual int exportConfigSettings() = 0;
    virtual void restoreConfigSettings() = 0;
    virtual void showConfigFileError(int code, const std::string& fileName) = 0;
};

// Process, system and file services of the foundation.
class Platform {
  public:
    virtual ~Platform() = default;
    virtual void clearDllSearchPath() = 0;
    virtual bool initializeCom() = 0;
    virtual void uninitializeCom() = 0;
    virtual bool initializeCommonControls() = 0;
    virtual int osVersionCode() = 0;
    virtual bool is64BitProcess() = 0;
    virtual bool isValidUrl(const std::string& url) = 0;
    virtual std::string userShellFolder() = 0;
    virtual bool hasEnoughDiskSpace(const std::string& driveRoot) = 0;
    virtual void removeSystemLauncherCopies() = 0;
    virtual void deleteFiles(const std::vector<std::string>& paths) = 0;
    virtual std::string toFileUrl(const std::string& path) = 0;
};

// The files of one run: package names, local paths and work directories. (InstallerFiles, in
// files/, is the value behind the real one: the names and folders of one bundle.)
class RunFiles {
  public:
    virtual ~RunFiles() = default;
    virtual void removeStaleBaseImages() = 0;
    virtual void removeWorkDirectories() = 0;
    // At every end of a run, the early ones included: the run's folders left empty go, and, once the run
    // has held the installation flag and let it go, the work folders with what a killed run left.
    virtual void tidyRunFolders() = 0;
    // The runtime package to fetch: the patch package when a base image exists, else the full one.
    virtual PackageName runtimePackage() = 0;
    virtual PackageName autoUpdatePackage() = 0;
    virtual PackageName partnerLibrary() = 0;
    virtual std::string bannerName(const UiLocale& locale) = 0;
    virtual std::string localPath(const std::string& fileName) = 0;
};

// Values shared through the registry with the runtime package, the update checker and the pings.
class RegistryState {
  public:
    virtual ~RegistryState() = default;
    virtual bool appendInstallStatus(const std::string& text) = 0;
    virtual std::optional<std::string> getQuillworksValue(const std::string& name) = 0;
    // Writes the value, or deletes it when `value` is empty-optional; true when done.
    virtual bool setPolicyValue(const std::optional<std::string>& value, const std::string& name) = 0;
    virtual void setSilentInstallFlag() = 0;
    virtual void clearSilentInstallFlag() = 0;
    virtual RegistryError clearMsiStatus() = 0;
    virtual RegistryError getMsiStatus(int& statusError, int& extendedError) = 0;
    virtual bool queryCurMsiValue(std::string& value) = 0;
    virtual void resetUpdatePolicy() = 0;
    virtual void ensureUpdateSchedulerAutostart() = 0;
    // Stores `settings`, looking the country up when its code is not known yet; returns the country
    // code known afterwards (empty when none).
    virtual std::string storePingSettings(const PingSettings& settings) = 0;
    virtual std::optional<std::string> deployStatus() = 0;
    virtual unsigned lastError() = 0;
};

// The cross-process installation flag.
class InstallFlag {
  public:
    virtual ~InstallFlag() = default;
    virtual bool isBusy() = 0;
    virtual bool acquire() = 0;
    virtual void release() = 0;
};

class Network {
  public:
    virtual ~Network() = default;
    virtual Reachability isResourceReachable(const std::string& url) = 0;
    // From here on, for the rest of the process, a proxy that asks for a login is answered with what the
    // user types into the system's proxy credential dialog (interactive runs only).
    virtual void askForProxyLogins() = 0;
};

// The background download behind the welcome screen and the download dialog.
class Downloader {
  public:
    virtual ~Downloader() = default;
    virtual void start(const std::string& configUrl, const UiLocale& locale, bool withProgress,
                       const std::vector<DownloadRequest>& requests) = 0;
    virtual bool hasPendingJobs() = 0;
    virtual void showDownloadDialog() = 0;
    virtual DownloadOutcome waitForCompletion() = 0;
    // Destroys the downloader (cancelling what still runs), its controller and dialog.
    virtual void destroy() = 0;
    // The local paths of the files that arrived so far, each handed out once; they are deleted at the
    // end of the run.
    virtual std::vector<std::string> takeFinishedFiles() = 0;
};

// Post-download checks on one downloaded file.
class PackageChecks {
  public:
    virtual ~PackageChecks() = default;
    // The files that arrived held, whose digests the checks then take instead of reading them again.
    // Their holds end with releaseHolds() like those of the checks.
    virtual void takeArrivals(std::vector<ArrivedFile> arrived) = 0;
    virtual CheckOutcome isFileDownloaded(const DownloadRequest& request) = 0;
    virtual CheckOutcome uncompressDownloadedFile(const DownloadRequest& request) = 0;
    virtual std::string hashSha256(const std::string& path) = 0;
    // Trusted when the file is sound; `sourceUrl` empty for the partner library.
    virtual IntegrityResult checkFileIntegrity(const std::string& path, const std::string& sourceUrl) = 0;
    // Copies the file the request names, as its check holds it, into a folder only administrators may
    // change, checks the copy there and answers the copy's path: the only path the run hands to the
    // signature check, the Windows Installer and the loader from then on. The copy stays held until
    // releaseHolds(), which also removes the folder. Throws when the copy cannot be made or differs.
    virtual std::string stage(const DownloadRequest& request) = 0;
    // A silent run allows the signature check no user interface.
    virtual void setSilent(bool silent) = 0;
    // Ends the holds that keep checked files from being replaced, and removes the staged copies; the
    // holds must end before the files are deleted.
    virtual void releaseHolds() = 0;
};

// Languages, resource strings and message boxes.
class Messages {
  public:
    virtual ~Messages() = default;
    // The user's preferred supported language, English when none of the eleven fits.
    virtual UiLocale preferredLocale() = 0;
    // Throws for a language id that is not supported.
    virtual UiLocale localeFromLanguageId(std::uint16_t languageId) = 0;
    // The string `id` in `locale`; the language of the other components' texts stays as it is.
    virtual std::string loadString(int id, const UiLocale& locale) = 0;
    // The language of the texts other components read from the string tables by their id (the
    // cancel confirmation, the folder picker's title, the configuration file's errors); the system
    // chooses until the run has called this.
    virtual void useLanguage(const UiLocale& locale) = 0;
    // Every box of the installer is task-modal and has no owner window: none has a window of the
    // installer's own to belong to, and none may be lost behind another application's.
    virtual void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // A question box with Yes and No; true for Yes. A box that cannot be shown answers No.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
};

// The installer's screens. The pages show the user's locale, which the entry point gives the screens
// at construction (the command line's "/lang" changes the run's texts and the installed language,
// not the pages); the classic dialogs take the run's locale in their call.
class Screens {
  public:
    virtual ~Screens() = default;
    // Interactive network-error help in `locale`: true for Retry, false for Cancel.
    virtual bool errorHelpDialog(int messageId, const UiLocale& locale) = 0;
    // Next goes on, anything else cancels; `changeFolder` is the check box, ticked on entry when asked.
    virtual DialogResult welcome(bool& changeFolder) = 0;
    // Cancelled, Next or Back; `folder` in and out.
    virtual DialogResult changeFolder(std::string& folder) = 0;
    // welcome and changeFolder answer NotShown when their page could not be loaded; this is why, for
    // the last one that did.
    virtual std::string whyNotShown() = 0;
    virtual void showProgress(const std::vector<std::string>& bannerUrls) = 0;
    virtual void hideProgress() = 0;
    virtual void errorDialog(ExitCode errorCode) = 0;
};

// The screens the command line's test switches show one at a time (TEST_FINAL_DIALOG, ...), after
// which the run ends: a behaviour of the product's command line, not a step of an installation, so
// it stays out of Screens. Each shows its screen modally, in the locale Screens says.
class ScreenPreviews {
  public:
    virtual ~ScreenPreviews() = default;
    virtual void testFinalDialog(bool showVerify) = 0;
    virtual void testSetupErrorDialog() = 0;
    virtual void testProgressDialog() = 0;
    virtual void testWelcomeDialog() = 0;
    virtual void testChangeDialog(const std::string& folder) = 0;
    virtual void testErrorHelpDialog(const UiLocale& locale) = 0;
};

class Partner {
  public:
    virtual ~Partner() = default;
    virtual bool init(const std::string& libraryPath) = 0;
    // The library's offer for the partner preference the run settled on.
    virtual int getOffer(const std::string& partnerPreference) = 0;
    virtual int deploy(const std::string& partnerAddress, int offerResult) = 0;
};

// The Windows Installer run with its progress controller.
class Installation {
  public:
    virtual ~Installation() = default;
    virtual void startProgress(bool interactive) = 0;
    virtual msi::MsiStatus executeInstallation(const std::string& packagePath,
                                               const std::string& commandLine) = 0;
    virtual void stopProgress() = 0;
};

class AutoUpdate {
  public:
    virtual ~AutoUpdate() = default;
    virtual AutoUpdateState detect() = 0;
    virtual int install(const std::string& packagePath, bool enable) = 0;
};

// Deployment-library bridge and completion screens.
class Completion {
  public:
    virtual ~Completion() = default;
    virtual void disableSsv(const InstalledRuntime& runtime) = 0;
    virtual void turnOffSecurityBaselineCheck() = 0;
    virtual void finishUiInstallationWithSecurityPrompts(const InstalledRuntime& runtime, bool showVerify,
                                                         bool showSecurityNote,
                                                         const std::string& installMethod,
                                                         int offerResult) = 0;
};

class Removal {
  public:
    virtual ~Removal() = default;
    virtual RemovalData run(bool silent) = 0;
};

class Pings {
  public:
    virtual ~Pings() = default;
    virtual void sendHeadRequest(const PingData& ping) = 0;
};

struct Services {
    Platform& platform;
    RunFiles& files;
    Inventory& inventory;
    OptionSet& options;
    RegistryState& registry;
    InstallFlag& installFlag;
    Network& network;
    Downloader& downloader;
    PackageChecks& checks;
    Messages& messages;
    Screens& screens;
    Partner& partner;
    Installation& installation;
    AutoUpdate& autoUpdate;
    Completion& completion;
    Removal& removal;
    Pings& pings;
    ScreenPreviews& previews;
};

}  // namespace online
