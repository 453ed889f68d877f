#pragma once

// Stand-ins for the subsystems that are not built yet. Each logs what it was asked, as
// "Stand-in <operation>(<arguments>)", and gives the answer that lets a run go on unchanged.
// They are replaced one by one by the real implementations in the entry point's wiring.

#include <map>
#include <string>

#include "Services.h"

namespace online::standin {

// Understands the switches "/s", "/h", "-download", "-no_override", "/installurl=", "/lang=",
// "/installmethod=" and KEY=VALUE options; a KEY=VALUE is true for "1", "true", "yes" or "Enable".
class CommandLineOptions : public OptionSet {
  public:
    int load(const std::wstring& commandLine) override;
    bool isSet(const std::string& name) override;
    bool boolValue(const std::string& name) override;
    std::string textValue(const std::string& name) override;
    int intValue(const std::string& name) override;
    int exportConfigSettings() override;
    void restoreConfigSettings() override;
    void showConfigFileError(int code, const std::string& fileName) override;

  private:
    std::map<std::string, std::string> values_;
};

class Everything : public Platform,
                   public InstallerFiles,
                   public Inventory,
                   public RegistryState,
                   public InstallFlag,
                   public Network,
                   public Downloader,
                   public PackageChecks,
                   public Screens,
                   public Partner,
                   public Installation,
                   public AutoUpdate,
                   public Completion,
                   public Removal,
                   public Pings {
  public:
    // Platform
    void clearDllSearchPath() override;
    bool initializeCom() override;
    void uninitializeCom() override;
    bool initializeCommonControls() override;
    int osVersionCode() override;
    bool is64BitProcess() override;
    bool isValidUrl(const std::string& url) override;
    std::string userShellFolder() override;
    bool hasEnoughDiskSpace(const std::string& driveRoot) override;
    void removeSystemLauncherCopies() override;
    void deleteFiles(const std::vector<std::string>& paths) override;
    std::string toFileUrl(const std::string& path) override;
    // InstallerFiles
    void removeStaleBaseImages() override;
    void removeWorkDirectories() override;
    std::string runtimePackageName() override;
    std::string bannerName(const UiLocale& locale) override;
    std::string localPath(const std::string& fileName) override;
    // Inventory
    std::vector<InstalledRuntime> detect(unsigned filter) override;
    bool isThisAFamilyUpgrade(const std::vector<InstalledRuntime>& installed) override;
    int checkForReinstallCase() override;
    std::string defaultInstallFolder() override;
    std::string installDirProperty(const std::string& folder) override;
    std::optional<InstalledRuntime> fromMsi(const std::string& packagePath) override;
    // RegistryState
    bool appendInstallStatus(const std::string& text) override;
    std::optional<std::string> getQuillworksValue(const std::string& name) override;
    bool setPolicyValue(const std::optional<std::string>& value, const std::string& name) override;
    void setSilentInstallFlag() override;
    void clearSilentInstallFlag() override;
    int clearMsiStatus() override;
    int getMsiStatus(int& statusError, int& extendedError) override;
    bool queryCurMsiValue(std::string& value) override;
    void resetUpdatePolicy() override;
    void ensureUpdateSchedulerAutostart() override;
    void storePingSettings() override;
    std::optional<std::string> deployStatus() override;
    unsigned lastError() override;
    // InstallFlag
    bool isBusy() override;
    bool acquire() override;
    void release() override;
    // Network
    int isResourceReachable(const std::string& url) override;
    // Downloader
    void start(const std::string& configUrl, const UiLocale& locale, bool withProgress,
               const std::vector<DownloadRequest>& requests) override;
    bool hasPendingJobs() override;
    void showDownloadDialog() override;
    DownloadOutcome waitForCompletion() override;
    void destroy() override;
    std::vector<std::string> takeFinishedFiles() override;
    // PackageChecks
    bool isFileDownloaded(const DownloadRequest& request, std::string& message) override;
    bool uncompressDownloadedFile(const DownloadRequest& request, std::string* message) override;
    std::string hashSha256(const std::string& path) override;
    int checkFileIntegrity(const std::string& path, const std::string& sourceUrl) override;
    int lastCheckError() override;
    void setSilent(bool silent) override;
    void releaseHolds() override;
    // Screens
    UiLocale preferredLocale() override;
    UiLocale localeFromLanguageId(std::uint16_t languageId) override;
    std::string loadString(int id, const UiLocale& locale) override;
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                    bool taskModal) override;
    bool errorHelpDialog(int messageId) override;
    int welcome(bool& changeFolder) override;
    int changeFolder(std::string& folder) override;
    void showProgress(const std::vector<std::string>& bannerUrls) override;
    void hideProgress() override;
    void errorDialog(int errorCode) override;
    void testFinalDialog(bool showVerify) override;
    void testSetupErrorDialog() override;
    void testProgressDialog() override;
    void testWelcomeDialog() override;
    void testChangeDialog(const std::string& folder) override;
    void testErrorHelpDialog() override;
    // Partner
    bool init(const std::string& libraryPath) override;
    int getOffer() override;
    int deploy(const std::string& partnerAddress, int offerResult) override;
    // Installation
    void startProgress(bool interactive) override;
    int executeInstallation(const std::string& packagePath, const std::string& commandLine) override;
    void stopProgress() override;
    // AutoUpdate
    AutoUpdateState detect() override;
    int install(const std::string& packagePath, bool enable) override;
    // Completion
    void disableSsv(const InstalledRuntime& runtime) override;
    void turnOffSecurityBaselineCheck() override;
    void finishUiInstallationWithSecurityPrompts(const InstalledRuntime& runtime, bool showVerify,
                                                 bool showSecurityNote,
                                                 const std::string& installMethod) override;
    // Removal
    RemovalData run(bool silent) override;
    // Pings
    void sendHeadRequest(const PingData& ping) override;

  private:
    std::vector<DownloadRequest> requests_;
};

}  // namespace online::standin
