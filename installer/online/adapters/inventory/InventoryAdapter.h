#pragma once

// The run sequence's inventory over the installed-runtime detection and the reinstall decisions: it
// only converts between the run's records and the detection's.

#include <functional>
#include <vector>

#include "online/Services.h"
#include "inventory/Bundle.h"
#include "inventory/InstalledQuill.h"

class InstallConfigData;

namespace online {

class InventoryAdapter : public Inventory {
  public:
    // `options` answers the working option set once it is loaded (null before).
    InventoryAdapter(Bundle own, std::function<const InstallConfigData*()> options);

    // QuillEnvironment::detect; failures of the trackers are thrown.
    std::vector<InstalledRuntime> detect(unsigned filter) override;
    // False, with the failure logged, when an installed runtime's version has no scheme to compare.
    bool isThisAFamilyUpgrade(const std::vector<InstalledRuntime>& installed) override;
    // CheckForReinstallCase on the loaded option set. Throws std::logic_error before the options are
    // loaded.
    ReinstallAnswer checkForReinstallCase(const UiLocale& locale) override;
    // removeSameReleaseBuilds of what the check kept; the list is emptied first, so a second call
    // removes nothing.
    void removeSameReleaseBuilds() override;
    std::string defaultInstallFolder() override;
    // The " INSTALLDIR="<folder>" " text, or "" (with an ERROR record) for a folder that is refused.
    std::string installDirProperty(const std::string& folder, const std::string& commandLine) override;
    std::optional<InstalledRuntime> fromMsi(const std::string& packagePath) override;

  private:
    Bundle own_;
    std::function<const InstallConfigData*()> options_;
    std::vector<InstalledQuill> pendingRemovals_;
};

}  // namespace online
