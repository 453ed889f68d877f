#pragma once

#include <cstdint>
#include <string>

namespace au::msi {

// What the run sequence asks for: the downloaded package and the AUTO_UPDATE option.
struct InstallRequest {
    std::string packagePath;
    bool enable = true;
};

// Installs the bundled component, replacing an older or incomplete one and carrying its schedule and
// notification type over. Runs on the caller's thread and blocks while the Windows Installer works.
// Results: 0 installed; -2 a complete component of the bundled version or newer is there (nothing
// changed); a Windows Installer status when the installation failed with one; -1 any other failure
// (a failure writing the settings afterwards included). Never throws.
struct install {
    static constexpr std::int32_t kNotUpgradeable = -2;
    static constexpr std::int32_t kFailed = -1;
    std::int32_t operator()(const InstallRequest& request) const;

  private:
    static void doInstall(const InstallRequest& request);
};

// Removes an installed component of major version 2 or later; one of major version 1 stays. Failures
// are logged and swallowed, so that the new component still installs.
struct uninstall {
    void operator()() const;
};

}  // namespace au::msi
