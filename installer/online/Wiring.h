#pragma once

// The subsystems the run sequence reaches, as wired for the product: the real implementations where
// they exist, the stand-ins (which this class derives from) for the rest.

#include <functional>
#include <memory>

#include "StandIns.h"

class ComInitializer;

namespace online {

class Wiring : public standin::Everything {
  public:
    Wiring();
    ~Wiring() override;

    // Platform: COM for the main thread, system facts, disk space, deletions.
    bool initializeCom() override;
    void uninitializeCom() override;
    int osVersionCode() override;
    std::string userShellFolder() override;
    bool hasEnoughDiskSpace(const std::string& driveRoot) override;
    void removeSystemLauncherCopies() override;
    void deleteFiles(const std::vector<std::string>& paths) override;
    // RegistryState: the values shared with the runtime package, the update checker and the pings.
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
    // Network: reachability and address checks.
    bool isValidUrl(const std::string& url) override;
    std::string toFileUrl(const std::string& path) override;
    int isResourceReachable(const std::string& url) override;
    // Installation: the runtime package through the Windows Installer (without a progress controller
    // yet); `msiLogPath` gives the "/l" log path once the options are loaded.
    void setMsiLogPath(std::function<std::string()> msiLogPath) { msiLogPath_ = std::move(msiLogPath); }
    int executeInstallation(const std::string& packagePath, const std::string& commandLine) override;
    // InstallFlag: the cross-process installation flag.
    bool isBusy() override;
    bool acquire() override;
    void release() override;

    // Screens: languages, string tables and message boxes.
    UiLocale preferredLocale() override;
    UiLocale localeFromLanguageId(std::uint16_t languageId) override;
    std::string loadString(int id, const UiLocale& locale) override;
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                    bool taskModal) override;

  private:
    std::unique_ptr<ComInitializer> com_;
    std::function<std::string()> msiLogPath_;
};

}  // namespace online
