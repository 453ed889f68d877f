#pragma once

// Process, system and file services of the foundation, for the run sequence's main thread.

#include <memory>

#include "online/Services.h"

class ComInitializer;

namespace online {

class WindowsPlatform : public Platform {
  public:
    WindowsPlatform();
    ~WindowsPlatform() override;

    void clearDllSearchPath() override;
    // COM for the calling thread, balanced by uninitializeCom on the same thread.
    bool initializeCom() override;
    void uninitializeCom() override;
    bool initializeCommonControls() override;
    int osVersionCode() override;
    bool is64BitProcess() override;
    bool isValidUrl(const std::string& url) override;
    // The user's low-integrity application-data folder, or empty when the system has none.
    std::string userShellFolder() override;
    bool hasEnoughDiskSpace(const std::string& driveRoot) override;
    // Deletes the launcher copies of older runtimes in the system folders that newer runtimes no
    // longer want there; each failure is logged and the others still go.
    void removeSystemLauncherCopies() override;
    void deleteFiles(const std::vector<std::string>& paths) override;
    std::string toFileUrl(const std::string& path) override;

  private:
    std::unique_ptr<ComInitializer> com_;
};

}  // namespace online
