#pragma once

#include <string>
#include <vector>

#include "inventory/Bundle.h"
#include "inventory/InstalledQuill.h"

// What the option set says that the decision depends on.
struct ReinstallOptions {
    // The option STATIC is on (its integer value is not 0).
    bool staticOption = false;
    // The public runtime feature is selected: ADDLOCAL (or "ALL" when absent) is "ALL" or names
    // "PublicqvmFeature".
    bool publicRuntimeFeature = true;
};

enum class ReinstallCase {
    StaticPresent = 1,   // a static runtime of the own release is installed and STATIC was not asked for
    NewerBuild = 2,      // a newer build of the own release is installed
    Runtime = 3,         // install the runtime after removing the listed builds
    KitWithRuntime = 4,  // install the kit with its public runtime after removing runtimes and kits
    KitOnly = 5,         // install the kit alone after removing the listed kits
};

struct ReinstallDecision {
    ReinstallCase code = ReinstallCase::Runtime;
    // The installed builds to remove before installing: runtimes before development kits, each group
    // newest first. Empty for StaticPresent and NewerBuild.
    std::vector<InstalledQuill> removals;
};

// The case of installing `own` over `installed`. Only records of the own line and architecture take
// part (development kits not at all for a runtime bundle); records whose version has no scheme belong
// to no line. No side effects. Throws "unknown version tag" for an own version without scheme.
ReinstallDecision decideReinstall(const Bundle& own, const std::vector<InstalledQuill>& installed,
                                  const ReinstallOptions& options);

// Whether installing `own` is a family upgrade of the newest installed runtime of its architecture.
// MrxError<std::invalid_argument> "Unexpected bundle type" for a bundle that is not a runtime.
bool isFamilyUpgradeOf(const Bundle& own, const std::vector<InstalledQuill>& installed);
