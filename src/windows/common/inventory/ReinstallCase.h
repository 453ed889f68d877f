#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inventory/Bundle.h"
#include "inventory/InstallDirProperty.h"
#include "inventory/ReinstallDecision.h"

class InstallConfigData;

// STATIC and the public runtime feature as the working option set has them.
ReinstallOptions reinstallOptionsOf(const InstallConfigData& options);

// Before installing `own`: detects the runtimes and development kits of both architectures, decides,
// handles the case (handleReinstallCase) and answers 1 to go on, 0 to stop quietly (a newer build is
// installed) or -1 to stop with an error (a static build of the release is installed). The message
// box is in `language` unless the run is silent. The builds to remove are put in `removals`, in their
// order, and removed by nothing here: the caller removes them with removeSameReleaseBuilds once the
// new packages are downloaded and verified, so that a failed or cancelled download leaves the
// machine with the build it had. Detection failures are thrown.
int CheckForReinstallCase(const InstallConfigData& options, const Bundle& own, std::uint16_t language,
                          std::vector<InstalledQuill>& removals);

// The same from the option values; what the other overload runs after reading them.
int CheckForReinstallCase(const ReinstallOptions& options, bool silent, const Bundle& own,
                          std::uint16_t language, std::vector<InstalledQuill>& removals);

// Shows the box of a stopping case unless `silent`, and logs the builds the installation will remove
// first, in order; the removal itself waits for removeSameReleaseBuilds.
void handleReinstallCase(const ReinstallDecision& decision, bool silent, std::uint16_t language);

// Removes the listed builds in order, each logged with its product code and the Windows Installer's
// answer; a failed removal stops neither the others nor the installation.
void removeSameReleaseBuilds(const std::vector<InstalledQuill>& removals);

// Whether installing `own` upgrades the newest installed runtime of its architecture to a newer
// family; logs "This is a Family Upgrade install" when it does. Throws "Unexpected bundle type" for a
// bundle that is not a runtime.
bool IsThisAFamilyUpgrade(const Bundle& own, const std::vector<InstalledQuill>& installed);

// ProgramFilesDir of the bundle's registry view, joined with "Quill" and "<qvm|qpt|glimmer><release>".
// Throws the registry error when the value cannot be read.
std::string getDefaultInstallDir(const Bundle& own);

// appendInstallDirProperty with an ERROR record for a refused folder.
InstallDirOutcome appendInstallDirPropertyLogged(const std::optional<std::string>& folder,
                                                 std::string& commandLine,
                                                 std::size_t capacity = kMsiCommandLineCapacity);
