#pragma once

// The removal's machine on Windows: the baselines from the maker's site, the installed runtimes from the
// runtime detection, the deployment rule set under the Windows folder, removals through the Windows
// Installer.

#include <string>

#include "RemovalRecords.h"

namespace qscrub {

// The installed-runtime detection as the removal needs it (records with product code, mode and
// display name).
class RuntimeDetection {
  public:
    virtual ~RuntimeDetection() = default;
    // Throws when the detection fails.
    virtual std::vector<InstalledRecord> detect(unsigned filter) = 0;
};

// The deployment rule set's place below the Windows folder.
constexpr const char* kDeploymentRuleSetPath = "Helion\\Quill\\Deployment\\DeploymentRuleSet.qar";

class WindowsRemovalEnvironment : public RemovalEnvironment {
  public:
    // `detection` must outlive this object; `baselinesAddress` is where the document is fetched.
    WindowsRemovalEnvironment(RuntimeDetection& detection, std::string baselinesAddress)
        : detection_(detection), baselinesAddress_(std::move(baselinesAddress)) {}

    SecurityBaselines loadBaselines() override;
    std::vector<InstalledRecord> detect(unsigned filter) override { return detection_.detect(filter); }
    // The file kDeploymentRuleSetPath in the Windows folder (SHGetFolderPath CSIDL_WINDOWS) exists.
    bool hasDeploymentRuleSet() override;
    // msi::removeProduct of the record's product code with REBOOT=ReallySuppress; any failure is logged
    // and answers false.
    bool uninstall(const InstalledRecord& record) override;

  private:
    RuntimeDetection& detection_;
    std::string baselinesAddress_;
};

}  // namespace qscrub
