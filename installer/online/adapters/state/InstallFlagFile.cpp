#include "InstallFlagFile.h"

#include "installflag/InstallFlag.h"

namespace online {

bool InstallFlagFile::isBusy() { return isInstallFlagBusy(); }

bool InstallFlagFile::acquire() { return acquireInstallFlag(); }

void InstallFlagFile::release() { releaseInstallFlag(); }

}  // namespace online
