#include "BrowserActionsAdapter.h"

#include "browsers/BrowserRestart.h"
#include "browsers/Browsers.h"
#include "html_ui/engine/LinkLauncher.h"
#include "net/NetUtils.h"

namespace online {

namespace {
constexpr const char* kMakerKey = "SOFTWARE\\Quillworks";
}

bool BrowserActionsAdapter::restartFlagSet(const std::string& name) {
    // Only the presence counts; the flag's text is never used.
    return GetRegValueOfStringType(name.c_str(), nullptr, kMakerKey, nullptr);
}

void BrowserActionsAdapter::browserRestart() { BrowserRestart(); }

void BrowserActionsAdapter::deleteRestartFlag(const std::string& name) { DeleteRestartFlag(name.c_str()); }

void BrowserActionsAdapter::launchChrome() { LaunchChrome(); }

void BrowserActionsAdapter::launchFirefox() { LaunchFirefox(); }

void BrowserActionsAdapter::launchIE() { LaunchIE(); }

void BrowserActionsAdapter::launchDefaultOnVerificationPage() {
    browsers::launchDefault(browsers::verificationPageUrl());
}

bool BrowserActionsAdapter::isConnected() { return NetUtils::isConnected(); }

bool BrowserActionsAdapter::is64BitProcess() { return sizeof(void*) == 8; }

void useDefaultBrowserForLinks() {
    ui::setLinkLauncher([](const std::string& address) { browsers::launchDefault(address); });
}

}  // namespace online
