#pragma once

// The runtime package through the Windows Installer. The progress controller that follows the
// package's work is not built yet: startProgress and stopProgress are its stand-ins and say so in
// the log.

#include <functional>
#include <string>

#include "Services.h"

namespace online {

class MsiInstallation : public Installation {
  public:
    // `msiLogPath` gives the "/l" log path once the options are loaded.
    explicit MsiInstallation(std::function<std::string()> msiLogPath) : msiLogPath_(std::move(msiLogPath)) {}

    void startProgress(bool interactive) override;
    int executeInstallation(const std::string& packagePath, const std::string& commandLine) override;
    void stopProgress() override;

  private:
    std::function<std::string()> msiLogPath_;
};

}  // namespace online
