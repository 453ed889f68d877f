#include "AutoUpdateAdapter.h"

#include "au/AutoUpdateInstall.h"
#include "au/InstalledState.h"

namespace online {

AutoUpdateState AutoUpdateAdapter::detect() {
    const au::InstalledState installed = au::InstalledState::detect();
    AutoUpdateState state;
    state.installed = installed.state == au::InstalledState::kComplete;
    if (state.installed) state.version = installed.version.text();
    return state;
}

int AutoUpdateAdapter::install(const std::string& packagePath, bool enable) {
    au::msi::InstallRequest request;
    request.packagePath = packagePath;
    request.enable = enable;
    return au::msi::install()(request);
}

}  // namespace online
