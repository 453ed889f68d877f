#pragma once

// The values the installer shares through the registry with the runtime package, the update checker
// and the pings.

#include "online/Services.h"

namespace online {

class MakerRegistryState : public RegistryState {
  public:
    bool appendInstallStatus(const std::string& text) override;
    std::optional<std::string> getQuillworksValue(const std::string& name) override;
    bool setPolicyValue(const std::optional<std::string>& value, const std::string& name) override;
    void setSilentInstallFlag() override;
    void clearSilentInstallFlag() override;
    RegistryError clearMsiStatus() override;
    RegistryError getMsiStatus(int& statusError, int& extendedError) override;
    bool queryCurMsiValue(std::string& value) override;
    void resetUpdatePolicy() override;
    void ensureUpdateSchedulerAutostart() override;
    std::string storePingSettings(const PingSettings& settings) override;
    std::optional<std::string> deployStatus() override;
    unsigned lastError() override;
};

}  // namespace online
