#pragma once

#include <string>

#include "msi/MsiStatus.h"

namespace msi {
class Callback;
}

// Runs the un-compressed runtime package through the Windows Installer with the given command line and
// answers the status: Success on success (the reboot answers RebootRequired and RebootInitiated
// included), the Windows Installer's status when it failed, FatalError when the installer's own code
// failed before or around it.
// `msiLogPath` is the verbose log file given with "/l", empty for none; `callback` (may be null)
// receives the Windows Installer's messages while the package runs.
msi::MsiStatus ExecuteInstallation(const std::string& msiLogPath, const std::string& packagePath,
                                   const std::string& commandLine, msi::Callback* callback);

// As above with the installer's own message callback, which reports the first operations of the
// installation into the progress mailbox (InstallCallback).
msi::MsiStatus ExecuteInstallation(const std::string& msiLogPath, const std::string& packagePath,
                                   const std::string& commandLine);
