#include "LinkLauncher.h"

#include <exception>
#include <utility>

#include "NavigationPolicy.h"
#include "ipc/Mutex.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ui {

namespace {

// Built on first use, so it exists even for a caller that runs during static initialisation.
ipc::Mutex& launcherLock() {
    static ipc::Mutex lock;
    return lock;
}

LinkLauncher& launcher() {
    static LinkLauncher current;
    return current;
}

}  // namespace

void setLinkLauncher(LinkLauncher replacement) {
    ipc::Mutex::Lock lock(launcherLock());
    launcher() = std::move(replacement);
}

bool openInDefaultBrowser(const std::string& address) {
    if (!isWebAddress(address)) {
        LOG_WARNING("Link refused: " << address);
        return false;
    }
    LinkLauncher current;
    {
        ipc::Mutex::Lock lock(launcherLock());
        current = launcher();
    }
    if (!current) {
        LOG_WARNING("No browser launcher for the link: " << address);
        return false;
    }
    return runLogged(MRX_SITE, [&] { current(address); });
}

}  // namespace ui
