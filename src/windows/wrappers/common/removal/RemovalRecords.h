#pragma once

// The installed runtimes the removal works on, and the seams through which it reaches the machine, its
// screens and the removal report. The sequence itself touches nothing of Windows, so that every path of
// it can be driven by scripted implementations.

#include <cstdint>
#include <string>
#include <vector>

#include "QuillScrub/SecurityBaselines.h"
#include "version/QuillVersion.h"

namespace qscrub {

// One installed product as the runtime detection describes it (kind 0 runtime, 1 development kit,
// 2 companion toolkit; architecture 32 or 64; mode 20 for a runtime installed in mode "S").
struct InstalledRecord {
    static constexpr std::int32_t kModeStatic = 20;

    std::int32_t kind = 0;
    std::int32_t architecture = 32;
    QuillVersionDetails version;
    std::int32_t mode = -10;
    std::string productCode;  // registry form, with braces
    std::string displayName;
};

// The identity the removal compares records by: kind, architecture and version.
bool sameRuntime(const InstalledRecord& a, const InstalledRecord& b);

// A line of the versions screen.
struct VersionEntry {
    bool selected = true;
    InstalledRecord record;
};

// What one removal run works from.
struct RemovalContext {
    std::vector<InstalledRecord> installed;   // kind 0, both architectures
    std::vector<InstalledRecord> exclusions;  // never removed: the runtime this installer installs
    SecurityBaselines baselines;
};

// The detection filter of runtimes of both architectures.
constexpr unsigned kRuntimesOfBothArchitectures = 0x31;

// The machine as the removal sees it. Called on the run's thread only.
class RemovalEnvironment {
  public:
    virtual ~RemovalEnvironment() = default;
    // The checked security baselines. Throws for a download or a document that fails.
    virtual SecurityBaselines loadBaselines() = 0;
    // The installed products the filter admits. Throws when the detection fails.
    virtual std::vector<InstalledRecord> detect(unsigned filter) = 0;
    // Whether the administrators manage runtime versions with a deployment rule set.
    virtual bool hasDeploymentRuleSet() = 0;
    // Removes the record's product; true on success, false when the removal failed (already logged).
    virtual bool uninstall(const InstalledRecord& record) = 0;
};

// The five removal screens. Results follow the dialog framework: 1 cancelled or closed, 2 next,
// 4 a link action. Any of them may throw when a screen cannot be shown.
class RemovalScreens {
  public:
    virtual ~RemovalScreens() = default;
    // The first screen: 2 uninstall, 4 see the list, anything else remind me later.
    virtual int showScrub() = 0;
    // The versions screen over `entries`, whose selection it updates: 2 next, 1 back or closed.
    virtual int showVersions(std::vector<VersionEntry>& entries) = 0;
    // The progress screen, not modal, in its progress view.
    virtual void displayProgress() = 0;
    // The status line: the runtime being removed, its 1-based position and how many there are.
    virtual void setProgressStatus(const std::string& displayName, int position, int total) = 0;
    virtual void hideProgress() = 0;
    // The progress screen again, modal, in its finished view: 2 next, 4 view the list.
    virtual int showProgressFinished() = 0;
    virtual void showComplete(const std::vector<InstalledRecord>& uninstalled,
                              const std::vector<InstalledRecord>& remaining) = 0;
    // Shown instead of any removal on a machine with a deployment rule set.
    virtual void showDeploymentRuleSet(const std::vector<InstalledRecord>& candidates) = 0;
};

// What the removal found and did, for the install ping.
class RemovalReport {
  public:
    virtual ~RemovalReport() = default;
    virtual void setConsidered(const std::vector<InstalledRecord>& considered) = 0;
    virtual void setRemaining(const std::vector<InstalledRecord>& remaining) = 0;
    // `result` is 1 when the removal succeeded, 0 when it failed.
    virtual void addUninstalledVersion(const InstalledRecord& record, std::int32_t result) = 0;
    virtual void setIsDRS(bool present) = 0;
    virtual void setIsIgnoredByUser() = 0;
};

}  // namespace qscrub
