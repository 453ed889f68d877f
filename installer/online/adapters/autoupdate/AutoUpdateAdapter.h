#pragma once

#include "online/Services.h"

namespace online {

// The run sequence's view of the auto-update component: detection and installation of "au.msi".
class AutoUpdateAdapter : public AutoUpdate {
  public:
    // A complete component (all three programs present) counts as installed, with its version text.
    AutoUpdateState detect() override;
    // 0, -2 (not upgradeable), a Windows Installer status or -1; never throws.
    int install(const std::string& packagePath, bool enable) override;
};

}  // namespace online
